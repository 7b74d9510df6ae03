#include "pictures/banded_zlib.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>

namespace rawyuv {

namespace {

// Where a deflate stream ends, and where its final block begins, as bit
// positions from its start: found by inflating it with zlib, which stops
// after every block under Z_BLOCK and reports the bits left over in the
// last byte it took, and whether the block was the final one.
struct FinalBlock {
  uint64_t header_bit = 0;  // the block's first header bit, BFINAL
  uint64_t end_bit = 0;     // the first bit after the stream
};

bool find_final_block(const std::vector<uint8_t> &stream, FinalBlock *found) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK)
    return false;
  uint8_t scratch[1 << 15];  // output is thrown away; zlib keeps its own window
  z.next_in = const_cast<uint8_t *>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  uint64_t block_start = 0;  // raw deflate: the first block begins at bit 0
  bool end_found = false;
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = scratch;
    z.avail_out = sizeof scratch;
    result = inflate(&z, Z_BLOCK);
    // 128: just after a block; 64: that block was the final one.
    if (result != Z_OK || (z.data_type & 128) == 0)
      continue;
    const uint64_t bit = uint64_t{z.total_in} * 8 - (z.data_type & 7);
    if ((z.data_type & 64) != 0) {
      found->end_bit = bit;
      end_found = true;
    } else {
      block_start = bit;  // the next block begins here
    }
  }
  inflateEnd(&z);
  found->header_bit = block_start;
  return result == Z_STREAM_END && end_found;
}

// Makes a complete raw deflate stream joinable: its final block not final
// and, after it, an empty stored block (3 header bits of 0, zeros to the
// byte boundary, LEN 0 and NLEN 0xFFFF), which leaves it byte-aligned.
bool make_joinable(std::vector<uint8_t> *stream) {
  FinalBlock final_block;
  if (!find_final_block(*stream, &final_block))
    return false;
  std::vector<uint8_t> &s = *stream;
  s[final_block.header_bit / 8] &= static_cast<uint8_t>(~(1u << (final_block.header_bit % 8)));
  s.resize((final_block.end_bit + 7) / 8);
  const unsigned used = final_block.end_bit % 8;
  if (used != 0)
    s.back() &= static_cast<uint8_t>((1u << used) - 1);  // the padding bits zero
  if (used == 0 || used > 5)
    s.push_back(0);  // no room left for the 3 header bits in the last byte
  const uint8_t empty_stored[] = {0x00, 0x00, 0xFF, 0xFF};
  s.insert(s.end(), empty_stored, empty_stored + sizeof empty_stored);
  return true;
}

}  // namespace

void zlib_header(int level, uint8_t out[ZLIB_HEADER_BYTES]) {
  // CMF 0x78: deflate with a 32 KiB window. FLG: the level hint (as zlib
  // gives it) and the check bits that make CMF * 256 + FLG a multiple of 31.
  const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flg = hint << 6;
  flg += 31 - (0x78 * 256 + flg) % 31;
  out[0] = 0x78;
  out[1] = static_cast<uint8_t>(flg);
}

bool compress_band(libdeflate_compressor *compressor, const uint8_t *data, size_t bytes,
                   bool last, CompressedBand *band) {
  try {
    band->deflate.resize(libdeflate_deflate_compress_bound(compressor, bytes));
  } catch (const std::bad_alloc &) {
    return false;
  }
  const size_t size = libdeflate_deflate_compress(compressor, data, bytes, band->deflate.data(),
                                                  band->deflate.size());
  if (size == 0)
    return false;  // cannot happen with a buffer of the bound
  band->deflate.resize(size);
  band->adler = libdeflate_adler32(1, data, bytes);
  band->input_bytes = bytes;
  try {
    return last || make_joinable(&band->deflate);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

uint32_t combine_adler(uint32_t first, uint32_t next, size_t next_bytes) {
  return static_cast<uint32_t>(adler32_combine(first, next, static_cast<z_off_t>(next_bytes)));
}

void zlib_trailer(uint32_t adler, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(adler >> 24);
  out[1] = static_cast<uint8_t>(adler >> 16);
  out[2] = static_cast<uint8_t>(adler >> 8);
  out[3] = static_cast<uint8_t>(adler);
}

}  // namespace rawyuv
