// Bands compressed apart and joined make one zlib stream that zlib itself
// inflates to the input, its check included: bands of many lengths, so
// that the joins fall at every bit position within a byte, at several
// levels, on noisy and on flat data.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include "pictures/banded_zlib.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;

// The bands of `cuts` joined as the PNG writer joins them.
Bytes joined_stream(const Bytes &input, const std::vector<size_t> &cuts, int level) {
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
      libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  Bytes stream(ZLIB_HEADER_BYTES);
  zlib_header(level, stream.data());
  uint32_t adler = 1;
  size_t start = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t end = i < cuts.size() ? cuts[i] : input.size();
    CompressedBand band;
    EXPECT_TRUE(compress_band(compressor.get(), input.data() + start, end - start,
                              i == cuts.size(), &band));
    adler = i == 0 ? band.adler : combine_adler(adler, band.adler, band.input_bytes);
    stream.insert(stream.end(), band.deflate.begin(), band.deflate.end());
    start = end;
  }
  uint8_t trailer[4];
  zlib_trailer(adler, trailer);
  stream.insert(stream.end(), trailer, trailer + 4);
  return stream;
}

Bytes inflated(const Bytes &stream, size_t expected_bytes) {
  Bytes out(expected_bytes + 16);
  uLongf size = out.size();
  // uncompress checks the header, inflates to the stream's end and checks
  // the Adler-32; Z_DATA_ERROR on a wrong one.
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(BandedZlib, JoinedBandsInflateToTheInput) {
  std::mt19937 random(7);
  Bytes noisy(300000), flat(300000, 0x55);
  for (size_t i = 0; i < noisy.size(); ++i)
    noisy[i] = static_cast<uint8_t>(i / 700 + random() % 9);
  for (size_t i = 0; i < flat.size(); i += 4093)
    flat[i] = static_cast<uint8_t>(i);

  const struct {
    const char *name;
    const Bytes *input;
  } inputs[] = {{"noisy", &noisy}, {"flat", &flat}};
  for (const auto &input : inputs) {
    for (int level : {0, 1, 2, 6, 12}) {
      // 40 random cuts, so that the bands' ends fall at all eight bit offsets.
      std::vector<size_t> cuts;
      std::uniform_int_distribution<size_t> step(1, 15000);
      for (size_t at = step(random); at < input.input->size() && cuts.size() < 40;
           at += step(random))
        cuts.push_back(at);
      SCOPED_TRACE(testing::Message() << input.name << ", level " << level);
      EXPECT_EQ(inflated(joined_stream(*input.input, cuts, level), input.input->size()),
                *input.input);
      // One band alone is the plain case.
      EXPECT_EQ(inflated(joined_stream(*input.input, {}, level), input.input->size()),
                *input.input);
    }
  }
}

TEST(BandedZlib, OneByteBands) {
  const Bytes input = {1, 2, 3, 250, 0, 0, 7};
  std::vector<size_t> cuts = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(inflated(joined_stream(input, cuts, 2), input.size()), input);
}

}  // namespace
