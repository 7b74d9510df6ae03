#include "convert/written_whole.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <zlib.h>

#include "pictures/pnm_header.h"

namespace {

uint32_t big_endian(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

std::string png_whole(const std::vector<uint8_t> &f, int64_t width, int64_t height) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (f.size() < 8 || std::memcmp(f.data(), SIGNATURE, 8) != 0) return "no PNG signature";
  size_t at = 8;
  bool header = false;
  while (at + 12 <= f.size()) {
    const uint32_t length = big_endian(&f[at]);
    if (length > f.size() - at - 12) return "cut short in a chunk";
    const uint8_t *type = &f[at + 4];
    if (crc32_z(0, type, size_t{length} + 4) != big_endian(type + 4 + length))
      return "a chunk's CRC does not match";
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 8) {
      header = true;
      const int64_t w = big_endian(type + 4), h = big_endian(type + 8);
      if (width > 0 && (w != width || h != height)) return "a picture of " + size_text(w, h);
    }
    if (std::memcmp(type, "IEND", 4) == 0) return header ? "" : "no IHDR";
    at += 12 + length;
  }
  return "cut short: no IEND";
}

std::string ppm_whole(const std::vector<uint8_t> &f, int64_t width, int64_t height) {
  PnmHeader header;
  if (read_pnm_header(f.data(), f.size(), &header) != PnmHeaderRead::OK) return "a PPM header cut short";
  const int64_t bytes = header.width * header.height * 3 * (header.maxval > 255 ? 2 : 1);
  if (static_cast<int64_t>(f.size() - header.bytes) < bytes) return "cut short in its pixels";
  if (width > 0 && (header.width != width || header.height != height))
    return "a picture of " + size_text(header.width, header.height);
  return "";
}

}  // namespace

std::string written_whole(const std::string &path, int64_t width, int64_t height) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return "cannot be read back";
  if (f.empty()) return "empty";
  if (f.size() >= 8 && f[0] == 0x89 && f[1] == 'P') return png_whole(f, width, height);
  if (f.size() >= 2 && f[0] == 'P' && f[1] == '6') return ppm_whole(f, width, height);
  if (f.size() >= 2 && f[0] == 0xff && f[1] == 0xd8)
    return f.size() >= 4 && f[f.size() - 2] == 0xff && f[f.size() - 1] == 0xd9 ? "" : "cut short: no EOI";
  return "";
}
