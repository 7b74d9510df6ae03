// The keys of the freedesktop thumbnail conventions that a thumbnailer
// writes into its PNG (Thumb::URI, Thumb::MTime, Thumb::Size,
// Thumb::Mimetype, Thumb::Image::Width and ::Height, Software), as tEXt
// chunks put into the PNG stream right after its IHDR chunk on the way to
// the output. The picture writer knows nothing of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/save/byte_sink.h"

using ThumbnailKeys = std::vector<std::pair<std::string, std::string>>;

// Passes a PNG stream on to `out` with a tEXt chunk for each key after the
// signature and the IHDR chunk (always the first 33 bytes of a PNG). A
// stream that does not start so fails the write (EINVAL): no PNG goes out
// without its keys.
class ThumbnailKeySink : public ByteSink {
 public:
  ThumbnailKeySink(ByteSink &out, ThumbnailKeys keys);
  bool write(const void *data, size_t bytes) override;
  int error_number() const override {
    return error_number_ != 0 ? error_number_ : out_.error_number();
  }
  // True once the head and the keys went out: a PNG too short for its
  // head is no thumbnail.
  bool complete() const { return keys_written_; }

 private:
  bool write_keys();

  ByteSink &out_;
  ThumbnailKeys keys_;
  std::vector<uint8_t> head_;  // the first 33 bytes, until the keys are out
  bool keys_written_ = false;
  int error_number_ = 0;
};

// The PNG chunk of `type` holding `data`, with its length and CRC.
std::vector<uint8_t> png_chunk(const char type[4], const std::vector<uint8_t> &data);
