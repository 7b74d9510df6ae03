/*
 * Decodes a PNG straight into the picture's own buffer, with libpng converting other formats to
 * 8-bit RGB on the way. read_png owns the libpng structs, the row pointers and the error state,
 * and read_rows does the calls that may longjmp. After a failure the picture is emptied and the
 * reason is set once, either by allocate_picture or from libpng's message.
 */
#include "pictures/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "pictures/picture_memory.h"

namespace {

struct ReadState {
  std::string message;
  bool refused = false;  // allocate_picture said why
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<ReadState *>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Plain data only in the frame that setjmp guards: the picture and the row
// pointers live with the caller.
bool read_rows(png_structp png, png_infop info, FILE *file, const char *display_name,
               RgbPicture *picture, std::vector<png_bytep> *rows, ReadState *state,
               Reason *why) {
  if (setjmp(png_jmpbuf(png)) != 0)
    return false;
  png_init_io(png, file);
  // Any size PNG allows: allocate_picture says what is too large.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Must follow the png_set_ calls: it applies them to info, so that the row size checked below is
  // that of the converted rows.
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!allocate_picture(width, height, display_name, picture, why)) {
    state->refused = true;
    return false;
  }
  // libpng writes whole rows through the pointers set below, so a longer row would run into the
  // next one or past the end of the buffer.
  if (png_get_rowbytes(png, info) != size_t{3} * width) {
    state->message = "unexpected row layout";
    return false;
  }
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    (*rows)[y] = picture->rgb.data() + size_t{3} * width * y;
  png_read_image(png, rows->data());
  // Reads on to the end of the file's chunks, so a file that breaks off after its last row is
  // still refused.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool read_png(FILE *file, const char *display_name, RgbPicture *picture, Reason *why) {
  ReadState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // png may be null here too, which libpng accepts.
    png_destroy_read_struct(&png, nullptr, nullptr);
    *why = {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name)};
    return false;
  }
  std::vector<png_bytep> rows;
  const bool ok = read_rows(png, info, file, display_name, picture, &rows, &state, why);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok)
    return true;
  *picture = RgbPicture{};
  if (!state.refused)
    *why = {G_FILE_ERROR_FAILED, format_text("Could not read '%s': not a valid PNG file (%s)",
                                             display_name, state.message.c_str())};
  return false;
}
