// The PNG file around already-compressed image data, framed by libpng:
// the signature, IHDR (8-bit RGB, not interlaced) and tEXt chunks of the
// texts given, IDAT chunks of the caller's zlib stream in pieces, and
// IEND. Bytes go to a ByteSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "core/save/byte_sink.h"

namespace rawyuv {

// Keyword and text of each tEXt chunk (Latin-1; keywords of 1 to 79 bytes).
using PngTexts = std::vector<std::pair<std::string, std::string>>;

class PngContainer {
 public:
  explicit PngContainer(ByteSink &out);
  ~PngContainer();
  PngContainer(const PngContainer &) = delete;
  PngContainer &operator=(const PngContainer &) = delete;

  struct Piece {
    const uint8_t *data;
    size_t bytes;
  };

  bool begin(uint32_t width, uint32_t height, const PngTexts &texts = {});
  // One IDAT chunk of the pieces one after another (together at most
  // 2^31 - 1 bytes); any number of them.
  bool image_data(std::initializer_list<Piece> pieces);
  bool end();

  // After a false: the sink's errno when a write failed, else 0 and
  // libpng's message.
  int error_number() const { return error_number_; }
  const std::string &message() const { return message_; }

 private:
  static void write_bytes(png_structp png, png_bytep data, size_t bytes);
  static void flush_nothing(png_structp) {}
  static void on_error(png_structp png, png_const_charp message);
  static void on_warning(png_structp, png_const_charp) {}
  bool write_head(uint32_t width, uint32_t height, png_text *texts, int count);
  bool write_chunk(const char *name, const Piece *pieces, size_t count, size_t bytes);

  ByteSink &out_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int error_number_ = 0;
  std::string message_;
};

}  // namespace rawyuv
