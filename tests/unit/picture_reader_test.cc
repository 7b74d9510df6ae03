// The reader against files made here with libpng, libtiff and libjpeg (and
// PPM by hand), each kind as the plug-in's export would take it from GIMP:
// gray made RGB, alpha dropped with the colours kept, palettes expanded,
// 16-bit samples reduced to round(v / 257) as GIMP 2.10 reduces them
// (v = 128 gives 0 and 129 gives 1 there, where v >> 8 would give 0 for
// both up to 255). Bad input gives a clear Reason.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "pictures/memory_hold.h"
#include "pictures/picture_reader.h"
#include "pictures/picture_writer.h"
#include "support/input_files.h"
#include "support/memory_sink.h"
#include "support/picture_decoders.h"
#include "support/test_pictures.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::TempFiles;

// Rounds to the nearest level in integers, 32767 being half the divisor: v16 = 128 gives (32640 +
// 32767) / 65535 = 0, and 129 gives (32895 + 32767) / 65535 = 1. The largest sum, 16744192, is far
// inside 32 bits.
uint8_t gimp_8(uint32_t v16) { return static_cast<uint8_t>((v16 * 255 + 32767) / 65535); }

// -------------------------------------------------------------- PNG files

struct PngSpec {
  int width, height, color_type, bit_depth;
  Bytes rows;  // unfiltered, as PNG packs them
  std::vector<png_color> palette = {};
  Bytes transparency = {};
  bool interlaced = false;
};

// libpng hands over its output in pieces; the I/O pointer is the vector png_file() registers, so
// the pieces add up to the file.
void png_append(png_structp png, png_bytep data, size_t bytes) {
  auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + bytes);
}

Bytes png_file(const PngSpec &s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so the target is set before the calls that
  // write. The empty vector returned lets the test go on to its other cases.
  if (setjmp(png_jmpbuf(png)) != 0) {
    ADD_FAILURE() << "libpng could not write the test file";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_append, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  // PLTE and tRNS must be set before png_write_info(), which writes the chunks that precede the
  // pixels. The nullptr stands where gray or RGB would name a transparent colour, so transparency
  // here suits palette images only.
  if (!s.transparency.empty())
    png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()),
                 nullptr);
  png_write_info(png, info);
  // Length of one packed row: nine 1-bit pixels take 2 bytes. The rows must all be equally long
  // and the height not 0.
  const size_t row_bytes = s.rows.size() / s.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < s.height; ++y)
    rows.push_back(const_cast<png_bytep>(s.rows.data()) + row_bytes * y);
  // Given all rows at once, libpng makes the seven Adam7 passes itself when the header says
  // interlaced; writing row by row would need a loop over the passes.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// High byte first, the order in which PNG and 16-bit PPM store samples: 385 becomes 0x01, 0x81.
Bytes be16(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

RgbPicture rgb(int width, int height, Bytes bytes) { return RgbPicture{width, height, bytes}; }
RgbPicture gray_as_rgb(int width, int height, const Bytes &levels) {
  Bytes out;
  for (uint8_t v : levels)
    out.insert(out.end(), {v, v, v});
  return rgb(width, height, out);
}

void expect_picture(const RgbPicture &got, const RgbPicture &want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.rgb, want.rgb);
}

// Returning a value rules out the ASSERT macros, so after a failed read the caller still compares
// whatever the reader left in picture.
RgbPicture read_ok(const std::string &path) {
  RgbPicture picture;
  Reason why{};
  EXPECT_TRUE(read_picture(path.c_str(), &picture, &why)) << why.message;
  return picture;
}

TEST(PictureReader, PngOfEveryKind) {
  TempFiles files;
  // The expected levels are 0, 0, 1, 1, 127, 128, 255, 255. Only 129 tells rounding from v >> 8,
  // which gives 0; 128, 385 and 32767 catch (v + 128) >> 8, which comes out one too high. The
  // "gray 16" row repeats these numbers and must change with them.
  const uint32_t v16[] = {0, 128, 129, 385, 32767, 32896, 65407, 65535};
  // In the packed rows, 0xA5 0x80 is 10100101 1, nine pixels and seven padding bits; 0x21 0x00 in
  // 4 bits is entries 2, 1, 0, so the colours wanted run in reverse palette order.
  const struct {
    const char *name;
    PngSpec spec;
    RgbPicture want;
  } cases[] = {
      {"gray 8", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 77, 255}}, gray_as_rgb(3, 1, {0, 77, 255})},
      {"gray 16",
       {4, 2, PNG_COLOR_TYPE_GRAY, 16, be16({0, 128, 129, 385, 32767, 32896, 65407, 65535})},
       gray_as_rgb(4, 2, {gimp_8(v16[0]), gimp_8(v16[1]), gimp_8(v16[2]), gimp_8(v16[3]),
                          gimp_8(v16[4]), gimp_8(v16[5]), gimp_8(v16[6]), gimp_8(v16[7])})},
      {"gray 1", {9, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA5, 0x80}},
       gray_as_rgb(9, 1, {255, 0, 255, 0, 0, 255, 0, 255, 255})},
      {"gray and alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 200, 255}},
       gray_as_rgb(2, 1, {10, 200})},
      {"RGB 16", {2, 1, PNG_COLOR_TYPE_RGB, 16, be16({65535, 128, 129, 385, 0, 32896})},
       rgb(2, 1, {255, 0, 1, 1, 0, 128})},
      // The colour of a transparent pixel stays.
      {"RGBA", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 0, 250, 251, 252, 128}},
       rgb(2, 1, {1, 2, 3, 250, 251, 252})},
      {"palette 4 with tRNS",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x21, 0x00},
        {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {0, 128}},
       rgb(3, 1, {70, 80, 90, 40, 50, 60, 10, 20, 30})},
      {"RGB interlaced", {3, 3, PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, true}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PngSpec spec = c.spec;
    RgbPicture want = c.want;
    // The table leaves this case's rows and picture empty; one generated picture serves as both,
    // as its RGB bytes are already PNG rows. At 3 × 3 pixels Adam7 passes 2 and 3 are empty, since
    // they start at column 4 and row 4.
    if (spec.interlaced) {
      want = rawyuv_test::test_picture(spec.width, spec.height);
      spec.rows = want.rgb;
    }
    expect_picture(read_ok(files.write("in.png", png_file(spec))), want);
  }
}

// ------------------------------------------------------------- TIFF files

struct TiffSpec {
  uint32_t width, height;
  // samples counts the extra one too, hence 4 for RGBA. bits must be 8 or 16, because
  // write_tiff_file() works in whole bytes per sample.
  uint16_t samples, bits, photometric, planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  Bytes data;                  // rows (or planes) as libtiff takes them, the machine's order
  uint16_t extra = 0;          // EXTRASAMPLE_* of one extra sample, when samples say so
  std::vector<uint16_t> map;   // colour map: red, green, blue entries
  uint32_t tile = 0;           // tile side, 0: strips
  // Only a tag: the rows are written in the order given, and the reader has to turn them.
  uint16_t orientation = 0;    // ORIENTATION_*, 0: none stored (top left)
};

void write_tiff_file(const std::string &path, const TiffSpec &s) {
  TIFF *tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, s.compression);
  if (s.extra != 0) {
    const uint16_t extra[] = {s.extra};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (s.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, s.orientation);
  if (!s.map.empty()) {
    // libtiff reads 2^bits entries through each of the three pointers, so the bits must be set by
    // now and the map must hold three times that: 768 entries for 8 bits, with n = 256.
    const size_t n = s.map.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, s.map.data(), s.map.data() + n, s.map.data() + 2 * n);
  }
  const size_t bytes = s.bits / 8;
  if (s.tile != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, s.tile);
    Bytes tile(size_t{s.tile} * s.tile * s.samples * bytes);
    for (uint32_t ty = 0; ty < s.height; ty += s.tile) {
      for (uint32_t tx = 0; tx < s.width; tx += s.tile) {
        // Edge tiles are stored at full size. In a picture 37 wide the third 16-pixel tile has 5
        // columns of picture and 11 of padding; clearing keeps the previous tile's pixels out of
        // the padding.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = ty; y < std::min(ty + s.tile, s.height); ++y)
          for (uint32_t x = tx; x < std::min(tx + s.tile, s.width); ++x)
            std::memcpy(&tile[((y - ty) * s.tile + (x - tx)) * s.samples * bytes],
                        &s.data[(size_t{y} * s.width + x) * s.samples * bytes], s.samples * bytes);
        // The last two arguments are depth and sample plane. All samples go into plane 0, so a
        // tiled spec must be contiguous.
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // Two rows to a strip split even small pictures: 11 rows make 6 strips, the last with a single
    // row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    const bool separate = s.planar == PLANARCONFIG_SEPARATE;
    // For 37 RGB pixels of 8 bits a row is 111 bytes when contiguous and 37 in a plane. Planes
    // follow each other in data, so with 11 rows the second one starts at byte 11 × 37 = 407.
    const size_t line = size_t{s.width} * bytes * (separate ? 1 : s.samples);
    const int planes = separate ? s.samples : 1;
    for (int p = 0; p < planes; ++p)
      for (uint32_t y = 0; y < s.height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t *>(&s.data[(static_cast<size_t>(p) * s.height + y) * line]),
                          y, static_cast<uint16_t>(p));
  }
  // Writes out what is still buffered and the directory; before this the file cannot be read back.
  TIFFClose(tiff);
}

// libtiff takes 16-bit samples in the machine's own order and records that order in the file, so
// the bytes are copied from a uint16_t as they lie, unlike in be16().
Bytes native16(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values) {
    const uint16_t word = static_cast<uint16_t>(v);
    uint8_t two[2];
    std::memcpy(two, &word, 2);
    out.insert(out.end(), two, two + 2);
  }
  return out;
}

TEST(PictureReader, TiffOfEveryKind) {
  TempFiles files;
  const RgbPicture picture = rawyuv_test::test_picture(37, 11);
  const RgbPicture tall = rawyuv_test::test_picture(37, 40);
  Bytes levels, bottom_up_white;  // 5 x 7 gray, and its rows last to first as min-is-white
  // The levels end at 34 × 7 = 238, so none wraps and no two pixels are alike; a swapped row or
  // column shows.
  for (int i = 0; i < 35; ++i) levels.push_back(static_cast<uint8_t>(i * 7));
  // The reader has to undo both the row order and the inversion: the top left level 0 is stored as
  // 255 at index 30, the start of the last row.
  for (int y = 6; y >= 0; --y)
    for (int x = 0; x < 5; ++x) bottom_up_white.push_back(static_cast<uint8_t>(255 - levels[y * 5 + x]));
  Bytes planes;  // R plane, G plane, B plane
  for (int c = 0; c < 3; ++c)
    for (size_t i = c; i < picture.rgb.size(); i += 3)
      planes.push_back(picture.rgb[i]);
  // Alpha is the low byte of the offset, so it starts at 0, grows by 3 a pixel and wraps past 255.
  // The colours must come back unchanged under all of these, fully transparent pixels included.
  Bytes rgba;
  for (size_t i = 0; i < picture.rgb.size(); i += 3)
    rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2],
                             static_cast<uint8_t>(i)});
  // In "gray 16 and alpha" the second of each pair is alpha: (129, 0), (32767, 65535), (65407, 7)
  // give 1, 127, 255. The palette row's zeroed map and black picture only hold the place for what
  // the loop puts in.
  const struct {
    const char *name;
    TiffSpec spec;
    RgbPicture want;
  } cases[] = {
      {"RGB, LZW", {37, 11, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, picture.rgb,
        0, {}, 0},
       picture},
      {"RGB in planes", {37, 11, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, planes,
        0, {}, 0},
       picture},
      {"RGBA, unassociated alpha",
       {37, 11, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, rgba,
        EXTRASAMPLE_UNASSALPHA, {}, 0},
       picture},
      {"RGB 16", {2, 1, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE,
                  native16({65535, 128, 129, 385, 0, 32896}), 0, {}, 0},
       rgb(2, 1, {255, 0, 1, 1, 0, 128})},
      {"gray 16 and alpha", {3, 1, 2, 16, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG,
                             COMPRESSION_NONE, native16({129, 0, 32767, 65535, 65407, 7}),
                             EXTRASAMPLE_UNASSALPHA, {}, 0},
       gray_as_rgb(3, 1, {1, 127, gimp_8(65407)})},
      {"palette", {3, 1, 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE,
                   {2, 0, 1}, 0, std::vector<uint16_t>(3 * 256, 0), 0},
       rgb(3, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"tiled RGB", {37, 11, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE,
                     picture.rgb, 0, {}, 16},
       picture},
      // libtiff's RGBA reader a band of tiles or strips at a time.
      {"tiled RGB, three bands of tiles", {37, 40, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG,
                                           COMPRESSION_NONE, tall.rgb, 0, {}, 16},
       tall},
      {"min-is-white gray in strips, stored bottom up",
       {5, 7, 1, 8, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, bottom_up_white,
        0, {}, 0, ORIENTATION_BOTLEFT},
       gray_as_rgb(5, 7, levels)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TiffSpec spec = c.spec;
    RgbPicture want = c.want;
    if (!spec.map.empty()) {
      // Entry k: (k, 2k, 3k) in 16 bits, so that each is exact in 8.
      for (int k = 0; k < 256; ++k) {
        // Times 257 repeats a byte in both halves: 2 becomes 514 = 0x0202 and reduces to 2 again.
        // Reds come first, greens from 256, blues from 512. The % 256 keeps 2k and 3k in a byte,
        // so entry 128 has green 0.
        spec.map[k] = static_cast<uint16_t>(k * 257);
        spec.map[256 + k] = static_cast<uint16_t>((2 * k % 256) * 257);
        spec.map[512 + k] = static_cast<uint16_t>((3 * k % 256) * 257);
      }
      // The pixels are entries 2, 0 and 1 of that map, in this order.
      want = rgb(3, 1, {2, 4, 6, 0, 0, 0, 1, 2, 3});
    }
    const std::string path = files.path("in.tif");
    write_tiff_file(path, spec);
    expect_picture(read_ok(path), want);
  }
}

// ------------------------------------------------------ JPEG and PPM files

TEST(PictureReader, JpegAndPpm) {
  TempFiles files;
  // Neither side is a multiple of 8, so the JPEG blocks at the right and bottom edges are only
  // partly picture.
  const RgbPicture picture = rawyuv_test::test_picture(33, 17);
  rawyuv_test::MemorySink jpeg;
  Reason why{};
  ASSERT_TRUE(write_picture(jpeg, PictureFormat::JPEG, picture, WriteOptions{}, "x", &why));
  // The same library's decode: the reader adds nothing of its own.
  expect_picture(read_ok(files.write("in.jpg", jpeg.bytes)), rawyuv_test::decode_jpeg(jpeg.bytes));

  auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
  // These are headers only; the samples stand at the same index in data[], so the two lists must
  // stay in step.
  const struct {
    const char *name;
    Bytes file;
    RgbPicture want;
  } ppms[] = {
      {"P6 with a comment", text("P6\n# made by hand\n2 1\n255\n"),
       rgb(2, 1, {1, 2, 3, 4, 5, 6})},
      {"P5", text("P5 3 1 255\n"), gray_as_rgb(3, 1, {0, 128, 255})},
      {"P6 16-bit", text("P6 2 1 65535\n"), rgb(2, 1, {255, 0, 1, 1, 0, 128})},
      {"P6 maxval 15", text("P6 1 1 15\n"), rgb(1, 1, {0, 17, 255})},
  };
  // A maxval of 65535 takes two bytes a sample, high byte first. With maxval 15 a sample scales by
  // 255 / 15 = 17, so 0, 1, 15 read as 0, 17, 255.
  const Bytes data[] = {{1, 2, 3, 4, 5, 6}, {0, 128, 255}, be16({65535, 128, 129, 385, 0, 32896}),
                        {0, 1, 15}};
  for (size_t i = 0; i < sizeof ppms / sizeof ppms[0]; ++i) {
    SCOPED_TRACE(ppms[i].name);
    Bytes file = ppms[i].file;
    file.insert(file.end(), data[i].begin(), data[i].end());
    expect_picture(read_ok(files.write("in.ppm", file)), ppms[i].want);
  }
}

// ------------------------------------------------------------- bad input

// Length, type, data, CRC: the bytes of one chunk, written into a vector
// sized for them.
Bytes chunk(const char *type, const Bytes &data) {
  Bytes out(4 + 4 + data.size() + 4);
  const auto put_be32 = [&out](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
      out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put_be32(0, static_cast<uint32_t>(data.size()));
  std::copy(type, type + 4, out.begin() + 4);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  // The CRC covers type and data but not the length; the inner call's result is the starting value
  // for the outer one.
  const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef *>(type), 4), data.data(),
                          static_cast<uInt>(data.size()));
  put_be32(8 + data.size(), static_cast<uint32_t>(crc));
  return out;
}

// A PNG whose header claims width × height and whose data stops at once.
Bytes png_claiming(uint32_t width, uint32_t height) {
  Bytes ihdr;
  for (uint32_t v : {width, height})
    for (int shift : {24, 16, 8, 0})
      ihdr.push_back(static_cast<uint8_t>(v >> shift));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 0x78 0x01 is a zlib header with no compressed data after it. Signature, IHDR and IDAT come to
  // 8 + 25 + 14 = 47 bytes, the number in the expected message, so a change here changes that
  // text. Both CRCs are right, which leaves the declared size as the ground for refusal.
  const Bytes header = chunk("IHDR", ihdr), data = chunk("IDAT", {0x78, 0x01});
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes text_bytes(const char *text) { return Bytes(text, text + std::strlen(text)); }

TEST(PictureReader, BadInputGivesAClearReason) {
  TempFiles files;
  const RgbPicture picture = rawyuv_test::test_picture(64, 40);
  auto written = [&](PictureFormat format) {
    rawyuv_test::MemorySink out;
    Reason why{};
    EXPECT_TRUE(write_picture(out, format, picture, WriteOptions{}, "x", &why));
    return out.bytes;
  };
  auto cut = [](Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  const Bytes png = written(PictureFormat::PNG), jpeg = written(PictureFormat::JPEG),
              tiff = written(PictureFormat::TIFF), ppm = written(PictureFormat::PPM);
  const std::string fifo = files.path("fifo.png");
  // A blocking open of a FIFO for reading waits for a writer, and none comes here: a reader that
  // opened it that way before looking at the file type would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // Byte 40 of the PNG is the last type byte of the chunk after IHDR: 8 + 25 = 33 bytes come
  // first, then 4 of length and 4 of type. Flipping one bit there breaks that chunk's CRC. For the
  // cut JPEG, libjpeg's own file source only warns at an early end, so the reader has to make that
  // an error.
  const struct {
    const char *name;
    std::string path;
    GFileError code;
    // The messages also fix the order of checks. The PPM 600000 wide has no pixel data either, yet
    // the size limit must be what is reported; 500000 a side passes that limit and fails for its
    // data. 40000 × 40000 × 3 = 4800000000 needs more than 32 bits.
    const char *message;  // what the message says after the name
  } cases[] = {
      {"missing", files.missing(), G_FILE_ERROR_NOENT, "for reading"},
      {"folder", files.path(""), G_FILE_ERROR_INVAL, "not a regular file"},
      {"FIFO", fifo, G_FILE_ERROR_INVAL, "not a regular file"},
      {"empty", files.write("empty.png", {}), G_FILE_ERROR_FAILED, "not a PNG, TIFF, JPEG or PPM"},
      {"text", files.write("text.png", {'h', 'e', 'l', 'l', 'o'}), G_FILE_ERROR_FAILED,
       "not a PNG, TIFF, JPEG or PPM"},
      {"PNG cut short", files.write("cut.png", cut(png, png.size() / 2)), G_FILE_ERROR_FAILED,
       "not a valid PNG file"},
      {"PNG with a bad check", files.write("crc.png", [&] { Bytes b = png; b[40] ^= 1; return b; }()),
       G_FILE_ERROR_FAILED, "not a valid PNG file"},
      {"JPEG cut short", files.write("cut.jpg", cut(jpeg, jpeg.size() / 2)), G_FILE_ERROR_FAILED,
       "not a valid JPEG file"},
      {"TIFF cut short", files.write("cut.tif", cut(tiff, tiff.size() / 2)), G_FILE_ERROR_FAILED,
       "not a valid TIFF file"},
      {"TIFF header only", files.write("head.tif", cut(tiff, 8)), G_FILE_ERROR_FAILED,
       "not a valid TIFF file"},
      {"PPM cut short", files.write("cut.ppm", cut(ppm, ppm.size() - 1)), G_FILE_ERROR_FAILED,
       "not a valid PPM file"},
      {"PPM wider than GIMP holds", files.write("wide.ppm", {'P', '6', ' ', '6', '0', '0', '0',
                                                             '0', '0', ' ', '1', ' ', '9', '\n'}),
       G_FILE_ERROR_INVAL, "larger than GIMP can hold"},
      {"PNG declaring more than its data holds", files.write("huge.png", png_claiming(500000, 500000)),
       G_FILE_ERROR_FAILED, "its 47 bytes cannot hold the 500000 \u00d7 500000 pixels it declares"},
      {"PPM declaring more than it holds", files.write("bomb.ppm", text_bytes("P6\n40000 40000\n255\n")),
       G_FILE_ERROR_FAILED, "cut short: 40000 \u00d7 40000 pixels need 4800000000 bytes after the header, the file has 0"},
      {"PPM of 0 x 0", files.write("empty.ppm", text_bytes("P6\n0 0\n255\n")), G_FILE_ERROR_INVAL,
       "the file declares an empty picture (0 \u00d7 0 pixels)"},
      {"plain-text PPM", files.write("plain.ppm", text_bytes("P3\n1 1\n255\n1 2 3\n")), G_FILE_ERROR_NOSYS,
       "a plain-text PPM (P3), which is not read; only binary PPM (P6) and PGM (P5)"},
      {"plain-text PGM", files.write("plain.pgm", text_bytes("P2\n1 1\n255\n7\n")), G_FILE_ERROR_NOSYS,
       "a plain-text PGM (P2), which is not read"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts out filled so that the last two checks prove a failed read empties the picture; an
    // empty one would pass them untouched.
    RgbPicture got = rawyuv_test::test_picture(2, 2);
    Reason why{};
    EXPECT_FALSE(read_picture(c.path.c_str(), &got, &why));
    EXPECT_EQ(why.code, c.code) << why.message;
    EXPECT_NE(why.message.find(c.message), std::string::npos) << why.message;
    // The message must contain the last part of the path. A path ending in a slash leaves an empty
    // string here, which is found in any message.
    EXPECT_NE(why.message.find(c.path.substr(c.path.rfind('/') + 1)), std::string::npos)
        << why.message;
    EXPECT_TRUE(got.rgb.empty());
    EXPECT_EQ(got.width, 0);
  }
}

// A picture whose data is there but whose memory the process may not take
// is refused before its pixels are allocated; under the ceiling it reads.
TEST(PictureReader, PictureBeyondTheMemoryThatMayBeTakenIsRefused) {
  TempFiles files;
  const RgbPicture picture = rawyuv_test::test_picture(640, 400);
  rawyuv_test::MemorySink out;
  Reason why{};
  ASSERT_TRUE(write_picture(out, PictureFormat::PNG, picture, WriteOptions{}, "x", &why));
  const std::string path = files.write("big.png", out.bytes);
  // One byte less than the 768000 that the pixels need.
  set_held_memory_ceiling(640 * 400 * 3 - 1);
  RgbPicture got;
  EXPECT_FALSE(read_picture(path.c_str(), &got, &why));
  EXPECT_EQ(why.code, G_FILE_ERROR_NOMEM) << why.message;
  EXPECT_NE(why.message.find("not enough memory for a picture of 640 \u00d7 400 pixels"), std::string::npos)
      << why.message;
  // Exactly the pixels' size must be enough, so the limit is inclusive and nothing else the reader
  // holds may count against it.
  set_held_memory_ceiling(640 * 400 * 3);
  EXPECT_TRUE(read_picture(path.c_str(), &got, &why)) << why.message;
  // Keeps the ceiling set above from staying in force for later tests in this process. The checks
  // since the first ceiling are EXPECT, not ASSERT, so that a failure still reaches this line.
  set_held_memory_ceiling(0);
}

}  // namespace
