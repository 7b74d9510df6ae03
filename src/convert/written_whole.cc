/*
 * Reads a file back into memory and returns the first fault found as text, or an empty string when
 * none is found. The leading bytes choose the check: a PNG is walked chunk by chunk, a P6 PPM is
 * measured against its header, and a JPEG must end in its end marker. A width of 0 or less turns
 * the size comparison off.
 */
#include "convert/written_whole.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <zlib.h>

namespace {

uint32_t big_endian(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + " \u00d7 " + std::to_string(h); }

std::string png_whole(const std::vector<uint8_t> &f, int64_t width, int64_t height) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (f.size() < 8 || std::memcmp(f.data(), SIGNATURE, 8) != 0) return "no PNG signature";
  size_t at = 8;
  bool header = false;
  while (at + 12 <= f.size()) {
    const uint32_t length = big_endian(&f[at]);
    // The loop condition leaves at least 12 bytes for length, type and CRC, so the subtraction
    // cannot wrap. With 33 bytes and at = 8, a length of 13 just fits.
    if (length > f.size() - at - 12) return "cut short in a chunk";
    const uint8_t *type = &f[at + 4];
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // type.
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
  // "P6", then width, height and the largest value, each after blanks or
  // comments, then one blank and the pixels.
  size_t at = 2;
  long long values[3];
  for (long long &v : values) {
    while (at < f.size() && (std::isspace(f[at]) || f[at] == '#')) {
      if (f[at] == '#')
        while (at < f.size() && f[at] != '\n') ++at;
      else
        ++at;
    }
    v = 0;
    // Ten digits at most keep v within a long long.
    size_t digits = 0;
    while (at < f.size() && std::isdigit(f[at]) && digits < 10) v = v * 10 + (f[at++] - '0'), ++digits;
    if (digits == 0) return "a PPM header cut short";
  }
  // Only one blank is skipped, since the next byte may already be a pixel that looks like one. At
  // the file's end this puts at one past the size, so the remainder below is taken signed.
  ++at;
  // A largest value above 255 means two bytes a sample: 4 × 2 pixels need 24 bytes at 255, 48 at
  // 65535.
  const int64_t bytes = values[0] * values[1] * 3 * (values[2] > 255 ? 2 : 1);
  if (static_cast<int64_t>(f.size()) - static_cast<int64_t>(at) < bytes) return "cut short in its pixels";
  if (width > 0 && (values[0] != width || values[1] != height)) return "a picture of " + size_text(values[0], values[1]);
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
  // A format not recognised above passes once it is not empty.
  return "";
}
