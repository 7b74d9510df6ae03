// The Qt image plug-in's handler, as QImageReader drives it, with any
// bytes on any kind of device: a file (read by its descriptor), a buffer
// (by offset), a sequential device (to its end). No crash; canRead, the
// Size option and read agree with the size guess; a picture exactly where
// the size gives a geometry, with the plug-in's pixels; none otherwise.
//
// Input: a flags byte (bits 0-1: 0 buffer, 1 sequential, 2 and 3 file;
// bit 2: the Size option asked before the read), a mode byte and the bytes
// (guessed_file_bytes).
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/format/geometry_guess.h"
#include "fuzz_input.h"
#include "memory_file.h"
#include "guessed_file.h"
#include "viewers/qt/yuv422_handler.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

// Bytes that can be read once, front to back, as from a pipe.
class SequentialBytes final : public QIODevice {
 public:
  explicit SequentialBytes(const QByteArray &bytes) : bytes_(bytes) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return bytes_.size() - at_ + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char *to, qint64 most) override {
    const qint64 n = std::min<qint64>(most, bytes_.size() - at_);
    std::memcpy(to, bytes_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool quieted = (getenv("FUZZ_LOUD") == nullptr && qInstallMessageHandler(quiet), true);
  (void)quieted;
  rawyuv_fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.take<uint8_t>();
  const uint8_t mode = in.take<uint8_t>();
  const std::vector<uint8_t> bytes = rawyuv_fuzz::guessed_file_bytes(mode, in);
  const GeometryGuess guess = guess_geometry(int64_t(bytes.size()));
  const QByteArray content(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));

  QBuffer buffer;
  SequentialBytes sequential(content);
  QFile file;
  QIODevice *device = nullptr;
  const int kind = flags & 3;
  if (kind == 0) {
    buffer.setData(content);
    device = &buffer;
  } else if (kind == 1) {
    device = &sequential;
  } else {
    rawyuv_fuzz::MemoryFile &memory = rawyuv_fuzz::memory_file();
    memory.write(bytes.data(), bytes.size());
    file.setFileName(QString::fromLocal8Bit(memory.path()));
    device = &file;
  }
  FUZZ_CHECK(device->open(QIODevice::ReadOnly), "cannot open the device");

  Yuv422Handler handler;
  handler.setDevice(device);
  handler.setFormat("422");
  if (kind != 1)
    FUZZ_CHECK(handler.canRead() == guess.found(), "canRead %d", int(handler.canRead()));
  if ((flags & 4) != 0) {
    const QVariant size = handler.option(QImageIOHandler::Size);
    if (kind == 1 || !guess.found()) {
      FUZZ_CHECK(!size.isValid(), "a size without a geometry");
    } else {
      const QSize s = size.toSize();
      FUZZ_CHECK(s.width() == picture_width(guess.geometry) &&
                     s.height() == picture_height(guess.geometry),
                 "Size %d x %d", s.width(), s.height());
    }
  }
  QImage image;
  const bool read = handler.read(&image);
  FUZZ_CHECK(read == guess.found(), "read %d for a size the guess %s", int(read),
             guess.found() ? "fits" : "does not fit");
  if (!read)
    return 0;
  const Geometry &g = guess.geometry;
  FUZZ_CHECK(image.width() == picture_width(g) && image.height() == picture_height(g) &&
                 image.format() == QImage::Format_RGB888,
             "%d x %d", image.width(), image.height());
  const std::vector<uint8_t> expected = rawyuv_fuzz::reference_rgb(bytes, g);
  for (int y = 0; y < image.height(); ++y)
    FUZZ_CHECK(std::memcmp(image.constScanLine(y), &expected[size_t(y) * size_t(image.width()) * 3],
                           size_t(image.width()) * 3) == 0,
               "row %d differs from the plug-in's", y);
  return 0;
}
