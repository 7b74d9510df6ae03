// The inputs of the thumbnail benchmark: one picture-like scene as a raw
// .422 file of the given geometry (UYVY) and as a binary PPM of the same
// pixels, from which the benchmark makes the JPEG its peer reads.
//
//   thumbnail_inputs WIDTH HEIGHT ACROSS DOWN OUT.422 OUT.ppm
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/band_picture.h"
#include "support/picture_like.h"

using namespace rawyuv;

int main(int argc, char **argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: thumbnail_inputs WIDTH HEIGHT ACROSS DOWN OUT.422 OUT.ppm\n");
    return 2;
  }
  const Geometry g{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                   std::atoi(argv[4])};
  const std::vector<uint8_t> raw = rawyuv_test::picture_like_file(g, ByteOrder::UYVY);
  // The PPM holds what the .422 decodes to, so that both peers show the same.
  const std::vector<uint8_t> rgb = rawyuv_test::reference_picture(raw, g, ByteOrder::UYVY);
  const std::string head = "P6\n" + std::to_string(picture_width(g)) + " " +
                           std::to_string(picture_height(g)) + "\n255\n";
  return rawyuv_test::write_bytes(argv[5], "", raw) &&
                 rawyuv_test::write_bytes(argv[6], head, rgb)
             ? 0
             : 1;
}
