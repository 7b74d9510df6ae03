/*
 * Holds back the start of a PNG stream until the signature and IHDR are whole, checks them, sends
 * them on with the text chunks behind them, and then passes all further bytes straight through.
 * write gathers the head across calls of any size and calls write_keys once it is full; write_keys
 * builds each chunk with png_chunk.
 */
#include "thumbnailer/thumbnail_keys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The signature and the IHDR chunk: length 13, "IHDR", 13 bytes, CRC.
constexpr size_t PNG_HEAD_BYTES = 8 + 4 + 4 + 13 + 4;

void put_be32(std::vector<uint8_t> &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(value >> shift));
}

// Reads 16 bytes of head, so it may be called only once write has gathered all 33.
bool is_png_head(const std::vector<uint8_t> &head) {
  static const uint8_t ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  return std::memcmp(head.data(), PNG_SIGNATURE, 8) == 0 &&
         std::memcmp(head.data() + 8, ihdr, 8) == 0;
}

}  // namespace

std::vector<uint8_t> png_chunk(const char type[4], const std::vector<uint8_t> &data) {
  std::vector<uint8_t> chunk;
  chunk.reserve(4 + 4 + data.size() + 4);  // length, type, data, CRC
  put_be32(chunk, uint32_t(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length field, hence the 4 bytes skipped. Likewise the
  // length counts data alone: 11 bytes of data make a chunk of 23.
  put_be32(chunk, uint32_t(crc32_z(0, chunk.data() + 4, chunk.size() - 4)));
  return chunk;
}

ThumbnailKeySink::ThumbnailKeySink(ByteSink &out, ThumbnailKeys keys)
    : out_(out), keys_(std::move(keys)) {}

bool ThumbnailKeySink::write_keys() {
  if (!is_png_head(head_)) {
    error_number_ = EINVAL;
    return false;
  }
  if (!out_.write(head_.data(), head_.size()))
    return false;
  for (const auto &[key, value] : keys_) {
    // tEXt: the keyword, a zero byte, the text (Latin-1; these are ASCII).
    std::vector<uint8_t> text(key.begin(), key.end());
    text.push_back(0);
    text.insert(text.end(), value.begin(), value.end());
    const std::vector<uint8_t> chunk = png_chunk("tEXt", text);
    if (!out_.write(chunk.data(), chunk.size()))
      return false;
  }
  keys_written_ = true;
  return true;
}

bool ThumbnailKeySink::write(const void *data, size_t bytes) {
  if (error_number_ != 0)
    return false;
  const auto *in = static_cast<const uint8_t *>(data);
  if (!keys_written_) {
    // Takes no more than the head still lacks: after a first write of 8 bytes, a second of 100
    // gives 25 to the head and 75 go on below.
    const size_t taken = std::min(bytes, PNG_HEAD_BYTES - head_.size());
    head_.insert(head_.end(), in, in + taken);
    in += taken;
    bytes -= taken;
    // Bytes held back count as written, so success here does not mean they reached the output;
    // complete() tells that.
    if (head_.size() < PNG_HEAD_BYTES)
      return true;
    if (!write_keys())
      return false;
  }
  return bytes == 0 || out_.write(in, bytes);
}
