// The one reading of PPM and PGM headers (pictures/pnm_header.h), from a
// file and from bytes alike: every case of the table both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pictures/pnm_header.h"

using namespace rawyuv;

namespace {

// One header and what reading it must give. `header_bytes` counts up to and including the single
// blank after the maxval: "P6 4 3 255\n" is 11.
struct HeaderCase {
  const char *what;
  std::string bytes;
  PnmHeaderRead read;
  char kind;
  int64_t width, height, maxval;
  size_t header_bytes;
};

// Exactly one blank ends the header, because a sample may itself have the value of a blank: in "P6
// 1 1 255\n\n" the second newline is the 12th byte and belongs to the picture.
const HeaderCase CASES[] = {
    {"plain P6", "P6 4 3 255\nRGB", PnmHeaderRead::OK, '6', 4, 3, 255, 11},
    {"P5 with a 16-bit maxval", "P5\n2 1\n65535\n\x01\x02", PnmHeaderRead::OK, '5', 2, 1, 65535, 13},
    {"comments between the numbers", "P6#c\n 4 # two\n3\n#x\n255 ", PnmHeaderRead::OK, '6', 4, 3, 255, 23},
    {"one blank ends it, the next is a sample", "P6 1 1 255\n\n", PnmHeaderRead::OK, '6', 1, 1, 255, 11},
    {"no magic", "P3 1 1 255\n", PnmHeaderRead::NOT_PNM, 0, 0, 0, 0, 0},
    {"empty", "", PnmHeaderRead::NOT_PNM, 0, 0, 0, 0, 0},
    {"cut short in the numbers", "P6 4 3", PnmHeaderRead::BAD_HEADER, '6', 4, 0, 0, 0},
    {"no blank after the maxval", "P6 4 3 255", PnmHeaderRead::BAD_HEADER, '6', 4, 3, 0, 0},
    {"a letter for a number", "P6 4 x 255\n", PnmHeaderRead::BAD_HEADER, '6', 4, 0, 0, 0},
    {"a sample right after the maxval", "P6 4 3 255RGB", PnmHeaderRead::BAD_HEADER, '6', 4, 3, 0, 0},
    {"a number over 2^40", "P6 1099511627777 1 255\n", PnmHeaderRead::BAD_HEADER, '6', 0, 0, 0, 0},
};

void expect_case(const HeaderCase &c, PnmHeaderRead got, const PnmHeader &h, const char *how) {
  SCOPED_TRACE(std::string(c.what) + " (" + how + ")");
  EXPECT_EQ(got, c.read);
  // After a failed read the fields are not compared, so the numbers in those rows are not a
  // promise about what the output then holds.
  if (c.read != PnmHeaderRead::OK)
    return;
  EXPECT_EQ(h.kind, c.kind);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.maxval, c.maxval);
  EXPECT_EQ(h.bytes, c.header_bytes);
}

TEST(PnmHeader, ReadsTheSameFromBytesAndFromAFile) {
  for (const HeaderCase &c : CASES) {
    PnmHeader from_bytes;
    const PnmHeaderRead got =
        read_pnm_header(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), &from_bytes);
    expect_case(c, got, from_bytes, "bytes");

    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    // Besides going back to the start, this is the repositioning that C requires between writing a
    // stream and reading it.
    std::rewind(file);
    PnmHeader from_file;
    expect_case(c, read_pnm_header(file, &from_file), from_file, "file");
    // The file is left at the first sample.
    if (c.read == PnmHeaderRead::OK) {
      // A caller can read samples straight away only if the reader has consumed nothing beyond
      // that blank.
      EXPECT_EQ(std::ftell(file), long(c.header_bytes)) << c.what;
    }
    // Closing a file from tmpfile also deletes it.
    std::fclose(file);
  }
}

}  // namespace
