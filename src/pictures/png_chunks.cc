/*
 * Walks a PNG held in memory from chunk to chunk, checking each CRC with zlib, and returns the
 * first fault found as text, or an empty string on reaching IEND after an IHDR.
 */
#include "pictures/png_chunks.h"

#include <cstring>

#include <zlib.h>

namespace rawyuv {

namespace {

uint32_t big_endian(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::string png_chunks_whole(const uint8_t *f, size_t size, int64_t *width, int64_t *height) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 8 || std::memcmp(f, SIGNATURE, 8) != 0) return "no PNG signature";
  size_t at = 8;
  bool header = false;
  while (at + 12 <= size) {
    const uint32_t length = big_endian(&f[at]);
    // The loop condition keeps size - at - 12 from wrapping below zero. Comparing this way round
    // also avoids at + length, which could overflow a 32-bit size_t.
    if (length > size - at - 12) return "cut short in a chunk";
    const uint8_t *type = &f[at + 4];
    // The CRC covers the type and the data but not the length field, hence length + 4.
    if (crc32_z(0, type, size_t{length} + 4) != big_endian(type + 4 + length))
      return "a chunk's CRC does not match";
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 8) {
      header = true;
      *width = big_endian(type + 4);
      *height = big_endian(type + 8);
    }
    if (std::memcmp(type, "IEND", 4) == 0) return header ? "" : "no IHDR";
    at += 12 + length;
  }
  return "cut short: no IEND";
}

}  // namespace rawyuv
