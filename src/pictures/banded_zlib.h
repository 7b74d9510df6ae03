// One zlib stream (RFC 1950) made of bands compressed apart, so that the
// bands of one picture can be compressed side by side: each band is a raw
// deflate stream of its own from libdeflate; every band but the last is
// then made non-final and byte-aligned (its final block marked as not
// final, an empty stored block appended, as a sync flush ends), so that the
// bands joined make one deflate stream. The Adler-32 checks of the bands
// combine into the stream's.
//
//   ZLIB_HEADER, band 0, band 1, ..., last band, zlib_trailer(combined check)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

namespace rawyuv {

struct CompressedBand {
  std::vector<uint8_t> deflate;  // the band's deflate blocks
  uint32_t adler = 1;            // Adler-32 of the band's input
  size_t input_bytes = 0;
};

// The two bytes that begin the stream: deflate, a 32 KiB window.
constexpr size_t ZLIB_HEADER_BYTES = 2;
void zlib_header(int level, uint8_t out[ZLIB_HEADER_BYTES]);

// Compresses `bytes` bytes (at least 1) into `band`; a band that is not
// the last ends byte-aligned and not final. False when memory runs out.
bool compress_band(libdeflate_compressor *compressor, const uint8_t *data, size_t bytes,
                   bool last, CompressedBand *band);

// The Adler-32 of a band followed by another of `next_bytes` bytes.
uint32_t combine_adler(uint32_t first, uint32_t next, size_t next_bytes);

// The four bytes that end the stream: the Adler-32 of all its input.
void zlib_trailer(uint32_t adler, uint8_t out[4]);

}  // namespace rawyuv
