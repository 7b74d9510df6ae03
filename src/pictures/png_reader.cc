#include "pictures/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <string>

#include "pictures/picture_memory.h"
#include "pictures/stop_check.h"

namespace rawyuv {

namespace {

struct ReadState {
  std::string message;
  bool refused = false;      // the reader said why
  bool cannot_hold = false;  // more rows than the file can hold
  bool stopped = false;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<ReadState *>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Deflate packs at most 1032 bytes into one (258-byte matches of two
// one-bit codes): a file holds no more filtered rows than that.
constexpr uint64_t DEFLATE_MOST_RATIO = 1032;

// Whether `file_bytes` of PNG can hold the rows the header declares: each
// row is its filter byte and its packed samples.
bool file_can_hold(png_structp png, png_infop info, uint64_t file_bytes) {
  const uint64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const uint64_t bits = uint64_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
  const uint64_t row_bytes = 1 + (width * bits + 7) / 8;
  return height <= (file_bytes + 1) * DEFLATE_MOST_RATIO / row_bytes;
}

// Plain data only in the frame that setjmp guards: the picture lives with
// the caller.
bool read_rows(png_structp png, png_infop info, FILE *file, PictureMemory &memory,
               RgbPicture *picture, ReadState *state, Reason *why) {
  if (setjmp(png_jmpbuf(png)) != 0)
    return false;
  png_init_io(png, file);
  // Any size PNG allows: PictureMemory says what is too large.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!memory.gimp_can_hold(width, height, why)) {
    state->refused = true;
    return false;
  }
  if (!file_can_hold(png, info, memory.file_bytes())) {
    state->cannot_hold = true;
    return false;
  }
  png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (!memory.start(width, height, 0, picture, why)) {
    state->refused = true;
    return false;
  }
  if (png_get_rowbytes(png, info) != size_t{3} * width) {
    state->message = "unexpected row layout";
    return false;
  }
  // Rows allocated as the decoder first reaches them (an interlaced file
  // reaches every row in its first pass, which holds a 64th of the
  // pixels): a file whose data ends early has taken only the rows it held.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (stop_asked()) {
        state->stopped = true;
        return false;
      }
      png_read_row(png, memory.rows(picture, y, y + 1), nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool read_png(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why) {
  const char *display_name = memory.display_name();
  ReadState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *why = {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name)};
    return false;
  }
  const bool ok = read_rows(png, info, file, memory, picture, &state, why);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok)
    return true;
  *picture = RgbPicture{};
  if (state.cannot_hold)
    *why = memory.cannot_hold(width, height);
  else if (state.stopped)
    *why = memory.stopped();
  else if (!state.refused)
    *why = {G_FILE_ERROR_FAILED, format_text("Could not read '%s': not a valid PNG file (%s)",
                                             display_name, state.message.c_str())};
  return false;
}

}  // namespace rawyuv
