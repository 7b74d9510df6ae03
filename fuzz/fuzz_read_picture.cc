// The picture reader on arbitrary file bytes: it must give either a
// picture whose bytes match its size or a Reason with a message, never
// crash, hang or read out of bounds; a picture it reads is written as PNG
// and read back the same. Pictures above 64 MiB are refused as too large
// for memory, so that a header claiming a huge size costs nothing.
#include <cstdint>
#include <cstdio>

#include "core/save/byte_sink.h"
#include "fuzz_input.h"
#include "memory_file.h"
#include "pictures/memory_hold.h"
#include "pictures/picture_reader.h"
#include "pictures/picture_writer.h"

using namespace rawyuv;

namespace {

class VectorSink : public ByteSink {
 public:
  bool write(const void *data, size_t bytes) override {
    const auto *p = static_cast<const uint8_t *>(data);
    out.insert(out.end(), p, p + bytes);
    return true;
  }
  int error_number() const override { return 0; }
  std::vector<uint8_t> out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static rawyuv_fuzz::MemoryFile file;
  set_held_memory_ceiling(uint64_t{64} << 20);
  file.write(data, size);
  RgbPicture picture;
  Reason why{};
  if (!read_picture(file.path(), &picture, &why)) {
    FUZZ_CHECK(!why.message.empty(), "a refusal without a message");
    FUZZ_CHECK(picture.rgb.empty() && picture.width == 0, "a refusal left pixels");
    return 0;
  }
  FUZZ_CHECK(picture.width > 0 && picture.height > 0, "a picture without a size");
  FUZZ_CHECK(picture.rgb.size() == size_t{3} * picture.width * picture.height,
             "pixels that do not match the size");
  VectorSink png;
  FUZZ_CHECK(write_picture(png, PictureFormat::PNG, picture, WriteOptions{}, "fuzz.png", &why),
             "the PNG writer refused a picture the reader gave");
  file.write(png.out.data(), png.out.size());
  RgbPicture again;
  FUZZ_CHECK(read_picture(file.path(), &again, &why), "the written PNG does not read back");
  FUZZ_CHECK(again.rgb == picture.rgb, "the written PNG reads back different pixels");
  return 0;
}
