// Inputs and expected pictures for the desktop tests, which run in Python:
//
//   rawyuv_thumbnail_sample make WIDTH HEIGHT ACROSS DOWN OUT.422
//       a picture-like raw file (UYVY) of that geometry
//   rawyuv_thumbnail_sample expect IN.422 WIDTH HEIGHT OUT.ppm
//       the whole picture of IN.422, with the geometry its size gives,
//       decoded by the reference kernel and scaled to WIDTH x HEIGHT by
//       exact box averages: what a thumbnail of it is held against
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/format/geometry_guess.h"
#include "support/band_picture.h"
#include "support/picture_like.h"

using namespace rawyuv;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: rawyuv_thumbnail_sample make W H ACROSS DOWN OUT.422\n"
               "       rawyuv_thumbnail_sample expect IN.422 W H OUT.ppm\n");
  return 2;
}


std::vector<uint8_t> read_bytes(const char *path) {
  std::vector<uint8_t> bytes;
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    return bytes;
  uint8_t buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 7 && std::string(argv[1]) == "make") {
    const Geometry g{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5])};
    const std::vector<uint8_t> raw = rawyuv_test::picture_like_file(g, ByteOrder::UYVY);
    return rawyuv_test::write_bytes(argv[6], "", raw) ? 0 : 1;
  }
  if (argc == 6 && std::string(argv[1]) == "expect") {
    const std::vector<uint8_t> file = read_bytes(argv[2]);
    const GeometryGuess guess = guess_geometry(int64_t(file.size()));
    if (!guess.found()) {
      std::fprintf(stderr, "%s: its size fits no geometry\n", argv[2]);
      return 1;
    }
    const Geometry &g = guess.geometry;
    const int tw = std::atoi(argv[3]), th = std::atoi(argv[4]);
    const std::vector<uint8_t> scaled = rawyuv_test::box_scaled(
        rawyuv_test::reference_picture(file, g, ByteOrder::UYVY), picture_width(g),
        picture_height(g), tw, th);
    const std::string head = "P6\n" + std::to_string(tw) + " " + std::to_string(th) + "\n255\n";
    return rawyuv_test::write_bytes(argv[5], head, scaled) ? 0 : 1;
  }
  return usage();
}
