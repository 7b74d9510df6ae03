/*
 * Reads the whole file into memory and picks a check by its leading bytes, not by its name, so a
 * file of another type than its name says is judged by what it holds. Each check returns an empty
 * string or the first fault found.
 */
#include "convert/gimp/written_whole.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "pictures/png_chunks.h"
#include "pictures/pnm_header.h"

namespace rawyuv::convert {

namespace {

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + " \u00d7 " + std::to_string(h); }

std::string png_whole(const std::vector<uint8_t> &f, int64_t width, int64_t height) {
  int64_t w = 0, h = 0;
  const std::string wrong = png_chunks_whole(f.data(), f.size(), &w, &h);
  if (!wrong.empty()) return wrong;
  if (width > 0 && (w != width || h != height)) return "a picture of " + size_text(w, h);
  return "";
}

std::string ppm_whole(const std::vector<uint8_t> &f, int64_t width, int64_t height) {
  PnmHeader header;
  if (read_pnm_header(f.data(), f.size(), &header) != PnmHeaderRead::OK) return "a PPM header cut short";
  // A maxval above 255 takes two bytes a sample: 1920 by 1080 at 65535 needs 1920 * 1080 * 3 * 2 =
  // 12441600 bytes. Bytes after the pixels are accepted.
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
  // A failed open sets failbit without eofbit; a file that opened but holds nothing goes on to the
  // next test.
  if (!in.eof() && in.fail()) return "cannot be read back";
  if (f.empty()) return "empty";
  if (f.size() >= 8 && f[0] == 0x89 && f[1] == 'P') return png_whole(f, width, height);
  if (f.size() >= 2 && f[0] == 'P' && f[1] == '6') return ppm_whole(f, width, height);
  // The marker must be the very last two bytes, and the picture's size is not compared.
  if (f.size() >= 2 && f[0] == 0xff && f[1] == 0xd8)
    return f.size() >= 4 && f[f.size() - 2] == 0xff && f[f.size() - 1] == 0xd9 ? "" : "cut short: no EOI";
  return "";
}

}  // namespace rawyuv::convert
