/*
 * Drives libpng's write side one chunk at a time: begin() comes first, then image_data() once for
 * each IDAT, then end(). What libpng emits passes through write_bytes to the sink. A failure
 * inside libpng ends in on_error, which keeps the message and jumps back to the setjmp of the call
 * in progress, and that call returns false.
 */
#include "pictures/png_container.h"

#include <cerrno>
#include <csetjmp>
#include <new>

namespace rawyuv {

PngContainer::PngContainer(ByteSink &out) : out_(out) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (png_ != nullptr)
    info_ = png_create_info_struct(png_);
  if (info_ != nullptr)
    png_set_write_fn(png_, this, write_bytes, flush_nothing);
}

PngContainer::~PngContainer() {
  if (png_ != nullptr)
    png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

void PngContainer::write_bytes(png_structp png, png_bytep data, size_t bytes) {
  auto *self = static_cast<PngContainer *>(png_get_io_ptr(png));
  if (!self->out_.write(data, bytes)) {
    // EIO stands in when the sink failed without an errno, so error_number_ is nonzero after a
    // failed write and callers can tell it from libpng's own errors.
    self->error_number_ = self->out_.error_number() != 0 ? self->out_.error_number() : EIO;
    png_error(png, "write failed");
  }
}

void PngContainer::on_error(png_structp png, png_const_charp message) {
  auto *self = static_cast<PngContainer *>(png_get_error_ptr(png));
  self->message_ = message;
  // libpng requires that an error handler does not return, so control leaves by the jump.
  png_longjmp(png, 1);
}

// Each libpng call sits alone behind its setjmp, in a frame with nothing
// to destroy, so that a longjmp out of libpng skips no destructor.
bool PngContainer::begin(uint32_t width, uint32_t height, const PngTexts &texts) {
  // The constructor reports no failure itself: it leaves info_ null, which is turned into a false
  // here. write_chunk has no such test and relies on begin() having succeeded.
  if (info_ == nullptr) {
    message_ = "not enough memory";
    return false;
  }
  std::vector<png_text> chunks;
  try {
    chunks.resize(texts.size());
  } catch (const std::bad_alloc &) {
    message_ = "not enough memory";
    return false;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // png_text has non-const fields, hence the casts. The chunks only borrow the strings, which
    // texts keeps alive through write_head.
    chunks[i].key = const_cast<char *>(texts[i].first.c_str());
    chunks[i].text = const_cast<char *>(texts[i].second.c_str());
    chunks[i].text_length = texts[i].second.size();
  }
  return write_head(width, height, chunks.data(), static_cast<int>(chunks.size()));
}

bool PngContainer::write_head(uint32_t width, uint32_t height, png_text *texts, int count) {
  if (setjmp(png_jmpbuf(png_)) != 0)
    return false;
  png_set_IHDR(png_, info_, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (count > 0)
    png_set_text(png_, info_, texts, count);
  png_write_info(png_, info_);
  return true;
}

bool PngContainer::write_chunk(const char *name, const Piece *pieces, size_t count,
                               size_t bytes) {
  if (setjmp(png_jmpbuf(png_)) != 0)
    return false;
  png_write_chunk_start(png_, reinterpret_cast<png_const_bytep>(name),
                        static_cast<png_uint_32>(bytes));
  for (size_t i = 0; i < count; ++i)
    png_write_chunk_data(png_, pieces[i].data, pieces[i].bytes);
  png_write_chunk_end(png_);
  return true;
}

bool PngContainer::image_data(std::initializer_list<Piece> pieces) {
  size_t bytes = 0;
  for (const Piece &piece : pieces)
    bytes += piece.bytes;
  // Tested before write_chunk narrows the total to 32 bits.
  if (bytes > PNG_UINT_31_MAX) {
    message_ = "an image data chunk longer than PNG allows";
    return false;
  }
  return write_chunk("IDAT", pieces.begin(), pieces.size(), bytes);
}

// Written as a bare chunk, since png_write_end refuses a file whose image data did not go through
// libpng's own row writing.
bool PngContainer::end() { return write_chunk("IEND", nullptr, 0, 0); }

}  // namespace rawyuv
