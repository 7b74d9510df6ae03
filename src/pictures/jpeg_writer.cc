/*
 * Compresses a picture to JPEG through libjpeg and passes the bytes to a ByteSink in pieces of up
 * to 64 KiB. libjpeg drives the output through three callbacks, which reset the buffer, hand over
 * a full one and flush the rest. Any libjpeg error, a failed sink write included, jumps back to
 * the setjmp in compress(), after which write_jpeg destroys the compressor and words the reason.
 */
#include "pictures/jpeg_writer.h"

#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pictures/jpeg_error.h"
#include "pictures/picture_checks.h"

namespace rawyuv {

namespace {

constexpr size_t BUFFER_BYTES = size_t{1} << 16;

// libjpeg's destination: a buffer handed to the sink whenever it fills.
struct SinkDestination {
  // Must stay first: the callbacks cast libjpeg's pointer to this member back to the whole struct.
  jpeg_destination_mgr manager;
  ByteSink *out;
  std::vector<JOCTET> *buffer;
  int error_number = 0;  // the sink's, once a write failed
};

void start_destination(j_compress_ptr info) {
  auto *d = reinterpret_cast<SinkDestination *>(info->dest);
  d->manager.next_output_byte = d->buffer->data();
  d->manager.free_in_buffer = d->buffer->size();
}

// Zero bytes count as written without a call to the sink. A failure leaves a nonzero error_number,
// EIO if the sink gives none, by which write_jpeg tells it from libjpeg's own errors.
bool hand_over(j_compress_ptr info, size_t bytes) {
  auto *d = reinterpret_cast<SinkDestination *>(info->dest);
  if (bytes == 0 || d->out->write(d->buffer->data(), bytes))
    return true;
  d->error_number = d->out->error_number() != 0 ? d->out->error_number() : EIO;
  return false;
}

boolean empty_buffer(j_compress_ptr info) {
  auto *d = reinterpret_cast<SinkDestination *>(info->dest);
  // The whole buffer goes out regardless of free_in_buffer, which libjpeg does not keep current
  // for this callback.
  if (!hand_over(info, d->buffer->size()))
    ERREXIT(info, JERR_FILE_WRITE);
  start_destination(info);
  return TRUE;
}

void end_destination(j_compress_ptr info) {
  auto *d = reinterpret_cast<SinkDestination *>(info->dest);
  // Only the filled part is written: with 65000 of 65536 bytes free, 536.
  if (!hand_over(info, d->buffer->size() - d->manager.free_in_buffer))
    ERREXIT(info, JERR_FILE_WRITE);
}

// Plain data only in the frame that setjmp guards.
bool compress(jpeg_compress_struct *info, JpegErrorJump *error, SinkDestination *destination,
              const RgbPicture &picture, int quality) {
  if (setjmp(error->jump) != 0)
    return false;
  jpeg_create_compress(info);
  info->dest = &destination->manager;
  info->image_width = static_cast<JDIMENSION>(picture.width);
  info->image_height = static_cast<JDIMENSION>(picture.height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  // Needs in_color_space, and must precede the settings below, which it would otherwise overwrite.
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  // Factors of 1 keep chroma at full resolution; the YCbCr default halves it both ways.
  for (int c = 0; c < info->num_components; ++c)
    info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
  info->optimize_coding = TRUE;
  info->dct_method = JDCT_ISLOW;
  jpeg_simple_progression(info);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    // The size_t factor comes first so that the offset is not computed in int.
    JSAMPROW row = const_cast<JSAMPLE *>(picture.rgb.data()) +
                   size_t{3} * picture.width * info->next_scanline;
    jpeg_write_scanlines(info, &row, 1);
  }
  // Flushes through end_destination, so a write can still fail and jump here.
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

bool write_jpeg(ByteSink &out, const RgbPicture &picture, int quality, const char *display_name,
                Reason *why) {
  if (!check_picture(picture, display_name, why))
    return false;
  if (picture.width > JPEG_MAX_DIMENSION || picture.height > JPEG_MAX_DIMENSION) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not write '%s': JPEG holds at most %d pixels a side", display_name,
                        static_cast<int>(JPEG_MAX_DIMENSION))};
    return false;
  }
  // Lives in this frame, outside the one a longjmp abandons, so its destructor still runs.
  std::vector<JOCTET> buffer(BUFFER_BYTES);
  SinkDestination destination;
  destination.manager.init_destination = start_destination;
  destination.manager.empty_output_buffer = empty_buffer;
  destination.manager.term_destination = end_destination;
  destination.out = &out;
  destination.buffer = &buffer;
  jpeg_compress_struct info;
  JpegErrorJump error;
  // Set before jpeg_create_compress, which may already report an error.
  info.err = install_jpeg_error_jump(&error);
  const bool ok = compress(&info, &error, &destination, picture, std::clamp(quality, 0, 100));
  jpeg_destroy_compress(&info);
  if (ok)
    return true;
  if (destination.error_number != 0)
    *why = write_error_number(destination.error_number, display_name);
  else
    *why = {G_FILE_ERROR_FAILED,
            format_text("Could not write '%s': %s", display_name, error.message)};
  return false;
}

}  // namespace rawyuv
