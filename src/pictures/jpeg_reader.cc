/*
 * Decodes a JPEG straight into the rows of an RGB picture, with libjpeg's errors arriving as a
 * longjmp. read_into() makes the decoding calls behind its setjmp and boils the result down to an
 * Outcome. read_jpeg() owns the structs that must survive the jump, destroys the decompressor
 * whatever the outcome, and turns a failure into a reason.
 */
#include "pictures/jpeg_reader.h"

#include <jerror.h>

#include "pictures/jpeg_error.h"

#include "pictures/picture_memory.h"

namespace {

// Warnings go on, except the one for a file that ends too soon, whose
// missing rows libjpeg would fill with grey.
void on_message(j_common_ptr info, int level) {
  // libjpeg passes level -1 for warnings and 0 or more for trace messages. The exit call jumps
  // back to read_into() and does not return here.
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
    jpeg_error_jump_exit(info);
}

enum class Outcome { READ, BAD_FILE, CMYK, REFUSED };

// Plain data only in the frame that setjmp guards.
Outcome read_into(FILE *file, const char *display_name, jpeg_decompress_struct *info,
                  JpegErrorJump *error, RgbPicture *picture, Reason *why) {
  // The first call returns 0; a later libjpeg error comes back here with 1. It has to come before
  // the first libjpeg call that can fail.
  if (setjmp(error->jump) != 0)
    return Outcome::BAD_FILE;
  jpeg_create_decompress(info);
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK)
    return Outcome::CMYK;
  info->out_color_space = JCS_RGB;
  // Works out output_width and output_height before decompression starts, so that a picture too
  // large is refused first.
  jpeg_calc_output_dimensions(info);
  if (!allocate_picture(info->output_width, info->output_height, display_name, picture, why))
    return Outcome::REFUSED;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    // The size_t factor comes first so that the product is not computed in 32 bits. At width 100,
    // row 2 starts at byte 600.
    JSAMPROW row = picture->rgb.data() + size_t{3} * info->output_width * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return Outcome::READ;
}

}  // namespace

bool read_jpeg(FILE *file, const char *display_name, RgbPicture *picture, Reason *why) {
  jpeg_decompress_struct info;
  JpegErrorJump error;
  info.err = install_jpeg_error_jump(&error);
  error.manager.emit_message = on_message;
  const Outcome outcome = read_into(file, display_name, &info, &error, picture, why);
  jpeg_destroy_decompress(&info);
  switch (outcome) {
    case Outcome::READ:
      return true;
    // allocate_picture() has already filled in the reason.
    case Outcome::REFUSED:
      return false;
    case Outcome::CMYK:
      *why = {G_FILE_ERROR_FAILED,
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
