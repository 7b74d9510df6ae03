/*
 * Turns the bytes of a PNG, PPM, TIFF or JPEG into packed 8-bit RGB, three bytes a pixel with no
 * padding between rows. The four decoders share no state; each takes the size from the header
 * before it sizes the pixel buffer. ADD_FAILURE does not end the test, so a caller gets a picture
 * back even then. The JPEG path alone needs a helper, since libjpeg reports fatal errors through a
 * callback that must not return.
 */
#include "support/picture_decoders.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>

using namespace rawyuv;

namespace rawyuv_test {

RgbPicture decode_png(const std::vector<uint8_t> &bytes) {
  // libpng's simplified reader checks every chunk's CRC and inflates the
  // whole zlib stream, its Adler-32 included.
  png_image image;
  // libpng requires the control structure zeroed, with only the version set, before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  RgbPicture picture;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "libpng: " << image.message;
    return picture;
  }
  // Set before PNG_IMAGE_SIZE, which works out the buffer size from the format; libpng converts
  // other colour types to it.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int32_t>(image.width);
  picture.height = static_cast<int32_t>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps.
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << image.message;
    return RgbPicture{};
  }
  // A read can succeed with a warning; that fails the test too, but the decoded picture is still
  // returned.
  if (image.warning_or_error != 0)
    ADD_FAILURE() << "libpng warns: " << image.message;
  return picture;
}

RgbPicture decode_ppm(const std::vector<uint8_t> &bytes) {
  RgbPicture picture;
  const std::string text(bytes.begin(), bytes.end());
  int width = 0, height = 0, maxval = 0, header = 0;
  // %n stores how many characters were consumed and is not counted in the result, hence 3.
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &header) != 3 ||
      maxval != 255 || header <= 0 || bytes[header] != '\n') {
    ADD_FAILURE() << "not a binary PPM of maxval 255";
    return picture;
  }
  // One newline separates header and pixels: "P6 2 1 255" gives header 10, so pixels start at 11
  // and the file must be 17 bytes long.
  const size_t data = static_cast<size_t>(header) + 1;
  if (bytes.size() - data != size_t{3} * width * height) {
    ADD_FAILURE() << "PPM of " << width << " x " << height << " holds " << bytes.size() - data
                  << " bytes";
    return picture;
  }
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(bytes.begin() + data, bytes.end());
  return picture;
}

RgbPicture decode_tiff(const std::vector<uint8_t> &bytes) {
  // libtiff reads files: the bytes go to a temporary one first.
  RgbPicture picture;
  gchar *path = nullptr;
  const int fd = g_file_open_tmp("rawyuv-tiff-XXXXXX.tif", &path, nullptr);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return picture;
  }
  // A short write counts as a failure, and the file is then not opened at all.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  TIFF *tiff = written ? TIFFOpen(path, "r") : nullptr;
  // The name can go at once, since an open file stays readable after its unlink; no later return
  // has to remove it.
  g_unlink(path);
  g_free(path);
  if (tiff == nullptr) {
    ADD_FAILURE() << "libtiff cannot open the file";
    return picture;
  }
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, planar = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  // This tag has no default: if absent, photometric stays 0, which is not PHOTOMETRIC_RGB, and the
  // file is refused.
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  // The scanline size must equal one row of rgb, because TIFFReadScanline writes that many bytes
  // straight into it.
  if (samples != 3 || bits != 8 || planar != PLANARCONFIG_CONTIG ||
      photometric != PHOTOMETRIC_RGB || TIFFScanlineSize(tiff) != tmsize_t{3} * width) {
    ADD_FAILURE() << "not 8-bit contiguous RGB: " << samples << " samples of " << bits << " bits";
    TIFFClose(tiff);
    return picture;
  }
  picture.width = static_cast<int32_t>(width);
  picture.height = static_cast<int32_t>(height);
  picture.rgb.resize(size_t{3} * width * height);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, &picture.rgb[size_t{3} * width * y], y, 0) < 0) {
      ADD_FAILURE() << "libtiff cannot read row " << y;
      // Drops the rows already read, and leaves by break so that the file is still closed.
      picture = RgbPicture{};
      break;
    }
  }
  TIFFClose(tiff);
  return picture;
}

namespace {

// The manager must stay the first member: libjpeg keeps a pointer to it alone, which
// jpeg_error_exit casts back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit(j_common_ptr info) {
  auto *error = reinterpret_cast<JpegError *>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Plain data only in the frame that setjmp guards.
bool decode_jpeg_into(const std::vector<uint8_t> &bytes, RgbPicture *picture, JpegError *error) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error->manager);
  error->manager.error_exit = jpeg_error_exit;
  // Armed before the first libjpeg call that can fail, as jpeg_error_exit jumps here.
  if (setjmp(error->jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Goes between reading the header, which sets a default colour space, and starting the
  // decompression, which uses it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture->width = static_cast<int32_t>(info.output_width);
  picture->height = static_cast<int32_t>(info.output_height);
  picture->rgb.resize(size_t{3} * info.output_width * info.output_height);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &picture->rgb[size_t{3} * info.output_width * info.output_scanline];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

RgbPicture decode_jpeg(const std::vector<uint8_t> &bytes) {
  RgbPicture picture;
  JpegError error;
  if (!decode_jpeg_into(bytes, &picture, &error)) {
    ADD_FAILURE() << "libjpeg: " << error.message;
    // The size and some rows may already be filled in when an error strikes, so a fresh picture is
    // returned.
    return RgbPicture{};
  }
  return picture;
}

}  // namespace rawyuv_test
