// The inputs of the Debian packages' checks in clean systems, and what the
// packaged plug-in and programs must make of them, computed as the GIMP
// tests compute theirs (harness/raw_yuv_expect.h), never by the code the
// package carries.
//
//   package_fixtures write DIR
//       DIR/picture.422          a HiRes 2 x 2 matrix of 1024 x 680, UYVY,
//                                which the size guess finds
//       DIR/picture.ppm          the pixels it holds
//       DIR/export-source.ppm    a picture of 2048 x 1360
//       DIR/export-expected.422  its bytes as a 2 x 2 matrix, UYVY
//   package_fixtures same-pixels EXPECTED.ppm ACTUAL.ppm
//       Exit 0 when both hold the same pixels, else 1 with the first
//       difference.
#include <cstdio>
#include <cstring>
#include <string>

#include "harness/raw_yuv_expect.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

constexpr RawFormat kMatrix = raw_format(1024, 680, 2, 2, UYVY);

int write_fixtures(const std::string &dir) {
  const Bytes raw = random_raw_file(kMatrix.geometry, 2001);
  write_file(dir + "/picture.422", raw);
  write_ppm(dir + "/picture.ppm", decode_expected(raw, kMatrix));
  const Picture source = random_picture(2048, 1360, 2002);
  write_ppm(dir + "/export-source.ppm", source);
  write_file(dir + "/export-expected.422", encode_expected(source, kMatrix));
  return 0;
}

int compare_pixels(const char *expected_path, const char *actual_path) {
  const Picture expected = read_ppm(expected_path);
  const Picture actual = read_ppm(actual_path);
  if (expected.width == 0 || actual.width == 0) {
    std::fprintf(stderr, "package_fixtures: %s is no binary PPM\n",
                 expected.width == 0 ? expected_path : actual_path);
    return 1;
  }
  const ::testing::AssertionResult same = same_pixels(expected, actual);
  if (!same) {
    std::fprintf(stderr, "%s against %s: %s\n", actual_path, expected_path, same.message());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0)
    return write_fixtures(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "same-pixels") == 0)
    return compare_pixels(argv[2], argv[3]);
  std::fprintf(stderr, "usage: package_fixtures write DIR | same-pixels EXPECTED.ppm ACTUAL.ppm\n");
  return 2;
}
