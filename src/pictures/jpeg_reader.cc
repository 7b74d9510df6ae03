#include "pictures/jpeg_reader.h"

#include <jerror.h>

#include "pictures/jpeg_error.h"
#include "pictures/picture_memory.h"
#include "pictures/stop_check.h"

namespace rawyuv {

namespace {

// Scans beyond this end the read, as djpeg's -maxscans does: each scan of
// a progressive file passes over every block of the picture, so a small
// file of thousands of near-empty scans would keep the decoder busy for
// minutes. libjpeg-turbo's own fuzzers stop at this figure; encoders write
// about ten.
constexpr int MOST_SCANS = 500;

enum class Outcome { READ, BAD_FILE, CMYK, CANNOT_HOLD, REFUSED, TOO_MANY_SCANS, STOPPED };

struct ReadProgress {
  jpeg_progress_mgr manager;  // first, so that the library's pointer is ours
  JpegErrorJump *error;
  Outcome *outcome;
};

// Called by libjpeg between rows of every pass and after every scan read.
void check_progress(j_common_ptr info) {
  auto *progress = reinterpret_cast<ReadProgress *>(info->progress);
  const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (stop_asked()) {
    *progress->outcome = Outcome::STOPPED;
  } else if (decompress->input_scan_number > MOST_SCANS) {
    *progress->outcome = Outcome::TOO_MANY_SCANS;
  } else {
    return;
  }
  std::longjmp(progress->error->jump, 1);
}

// Warnings go on, except the one for a file that ends too soon, whose
// missing rows libjpeg would fill with grey.
void on_message(j_common_ptr info, int level) {
  // libjpeg passes level -1 for warnings and 0 or more for trace messages. The exit call jumps
  // back to read_into() and does not return here.
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
    jpeg_error_jump_exit(info);
}

// The 8 × 8 blocks of every component.
uint64_t blocks_of(const jpeg_decompress_struct &info) {
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info &component = info.comp_info[c];
    const uint64_t across =
        (uint64_t{info.image_width} * component.h_samp_factor + info.max_h_samp_factor * 8 - 1) /
        (info.max_h_samp_factor * 8);
    const uint64_t down =
        (uint64_t{info.image_height} * component.v_samp_factor + info.max_v_samp_factor * 8 - 1) /
        (info.max_v_samp_factor * 8);
    blocks += across * down;
  }
  return blocks;
}

// Plain data only in the frame that setjmp guards.
void read_into(FILE *file, PictureMemory &memory, jpeg_decompress_struct *info,
               JpegErrorJump *error, ReadProgress *progress, RgbPicture *picture,
               Outcome *outcome, Reason *why) {
  if (setjmp(error->jump) != 0) {
    if (*outcome == Outcome::READ) *outcome = Outcome::BAD_FILE;
    return;
  }
  jpeg_create_decompress(info);
  info->progress = &progress->manager;
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
    *outcome = Outcome::CMYK;
    return;
  }
  info->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(info);
  // With Huffman codes every block of every component costs at least one
  // bit (its DC value; in a sequential file its end of block too); only
  // arithmetic coding packs blocks into less.
  const uint64_t blocks = blocks_of(*info);
  if (!memory.gimp_can_hold(info->output_width, info->output_height, why)) {
    *outcome = Outcome::REFUSED;
    return;
  }
  if (!info->arith_code && blocks / 8 > memory.file_bytes()) {
    *outcome = Outcome::CANNOT_HOLD;
    return;
  }
  // A file of several scans is gathered whole before the first row.
  const bool scans = info->progressive_mode || info->comps_in_scan < info->num_components;
  const uint64_t coefficients = scans ? blocks * DCTSIZE2 * sizeof(JCOEF) : 0;
  if (!memory.start(info->output_width, info->output_height, coefficients, picture, why)) {
    *outcome = Outcome::REFUSED;
    return;
  }
  // libjpeg's own ceiling: what it would take beyond its coefficients and
  // working rows ends the read (it has no backing store).
  info->mem->max_memory_to_use = static_cast<long>(coefficients + (64 << 20));
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = memory.rows(picture, info->output_scanline, info->output_scanline + 1);
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
}

}  // namespace

bool read_jpeg(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why) {
  const char *display_name = memory.display_name();
  jpeg_decompress_struct info;
  JpegErrorJump error;
  info.err = install_jpeg_error_jump(&error);
  error.manager.emit_message = on_message;
  Outcome outcome = Outcome::READ;
  ReadProgress progress{{}, &error, &outcome};
  progress.manager.progress_monitor = check_progress;
  read_into(file, memory, &info, &error, &progress, picture, &outcome, why);
  const JDIMENSION width = info.image_width, height = info.image_height;
  jpeg_destroy_decompress(&info);
  switch (outcome) {
    case Outcome::READ:
      return true;
    case Outcome::REFUSED:
      break;
    case Outcome::CANNOT_HOLD:
      *why = memory.cannot_hold(width, height);
      break;
    case Outcome::STOPPED:
      *why = memory.stopped();
      break;
    case Outcome::TOO_MANY_SCANS:
      *why = {G_FILE_ERROR_FAILED,
              format_text("Could not read '%s': a progressive JPEG file of more than %d scans",
                          display_name, MOST_SCANS)};
      break;
    case Outcome::CMYK:
      *why = {G_FILE_ERROR_NOSYS,
              format_text("Could not read '%s': CMYK JPEG pictures are not supported",
                          display_name)};
      break;
    case Outcome::BAD_FILE:
      *why = {G_FILE_ERROR_FAILED, format_text("Could not read '%s': not a valid JPEG file (%s)",
                                               display_name, error.message)};
      break;
  }
  *picture = RgbPicture{};
  return false;
}

}  // namespace rawyuv
