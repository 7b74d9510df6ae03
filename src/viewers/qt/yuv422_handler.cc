#include "viewers/qt/yuv422_handler.h"

#include <QFileDevice>
#include <QIODevice>
#include <QSize>

#include <memory>
#include <string>

#include "core/load/input_file.h"
#include "viewers/common/descriptor_input.h"
#include "viewers/common/stream_picture.h"
#include "viewers/common/viewer_picture.h"

namespace rawyuv::viewers {

namespace {

// A random-access device other than a file, read by offset on the calling
// thread only.
class DeviceInput final : public InputFile {
 public:
  explicit DeviceInput(QIODevice *device) : InputFile(device->size()), device_(device) {}

  int64_t read_at(void *buffer, size_t bytes, int64_t offset) const override {
    if (!device_->seek(offset))
      return -1;
    size_t done = 0;
    while (done < bytes) {
      const qint64 got = device_->read(static_cast<char *>(buffer) + done, qint64(bytes - done));
      if (got < 0)
        return -1;
      if (got == 0)
        break;
      done += size_t(got);
    }
    return int64_t(done);
  }

 private:
  QIODevice *device_;
};

// Sequential devices are read in pieces of this size, and waited for this
// long at most when nothing is there yet.
constexpr qint64 STREAM_PIECE = 1 << 20;
constexpr int STREAM_WAIT_MS = 30000;

void free_mapped(void *info) {
  auto *block = static_cast<RgbBlock *>(info);
  delete block;
}

int file_descriptor(QIODevice *device) {
  auto *file = qobject_cast<QFileDevice *>(device);
  return file != nullptr ? file->handle() : -1;
}

}  // namespace

bool Yuv422Handler::canRead() const {
  QIODevice *in = device();
  if (in == nullptr || !in->isReadable())
    return false;
  // A sequential device other than a file tells its size only at its end.
  if (in->isSequential() && file_descriptor(in) < 0)
    return true;
  return known_geometry().has_value();
}

std::optional<Geometry> Yuv422Handler::known_geometry() const {
  QIODevice *in = device();
  if (in == nullptr)
    return std::nullopt;
  std::string why;
  const int fd = file_descriptor(in);
  if (fd < 0 && in->isSequential())
    return std::nullopt;
  int64_t size = in->size();
  if (fd >= 0) {
    const std::unique_ptr<DescriptorInput> file = DescriptorInput::examine(fd, &why);
    if (!file)
      return std::nullopt;
    size = file->size();
  }
  const ViewerGeometry found = viewer_geometry(size);
  if (!found.found())
    return std::nullopt;
  return found.geometry;
}

bool Yuv422Handler::read(QImage *image) {
  QIODevice *in = device();
  if (in == nullptr || !in->isReadable())
    return false;
  std::string why;
  std::unique_ptr<InputFile> input;
  int32_t processors = 1;
  // A file is read by its descriptor, and only a regular one: a pipe or
  // device opened as a file may never end.
  const int fd = file_descriptor(in);
  if (fd < 0 && in->isSequential())
    return read_stream(image);
  if (fd >= 0) {
    input = DescriptorInput::examine(fd, &why);
    processors = viewer_processors();
  } else {
    input = std::make_unique<DeviceInput>(in);
  }
  if (!input) {
    qWarning("%s", why.c_str());
    return false;
  }
  const ViewerGeometry found = viewer_geometry(input->size());
  if (!found.found()) {
    qWarning("%s", found.error.c_str());
    return false;
  }
  const Geometry &g = found.geometry;
  QImage picture(int(picture_width(g)), int(picture_height(g)), QImage::Format_RGB888);
  if (picture.isNull()) {
    qWarning("Not enough memory for a picture of %d x %d pixels", int(picture_width(g)),
             int(picture_height(g)));
    return false;
  }
  why = decode_whole_picture(*input, g, picture.bits(), picture.bytesPerLine(), processors);
  if (!why.empty()) {
    qWarning("%s", why.c_str());
    return false;
  }
  // The reader's device is at the picture's end, as after any read.
  if (fd < 0)
    in->seek(in->size());
  *image = std::move(picture);
  return true;
}

bool Yuv422Handler::read_stream(QImage *image) {
  QIODevice *in = device();
  StreamPicture stream;
  std::string why;
  QByteArray piece;
  for (;;) {
    piece = in->read(STREAM_PIECE);
    if (!piece.isEmpty()) {
      if (!stream.append(reinterpret_cast<const uint8_t *>(piece.constData()),
                         size_t(piece.size()), &why)) {
        qWarning("%s", why.c_str());
        return false;
      }
      continue;
    }
    // Nothing there now: the end, or more to wait for.
    if (!in->waitForReadyRead(STREAM_WAIT_MS))
      break;
  }
  FinishedPicture picture = stream.finish();
  if (!picture.error.empty()) {
    qWarning("%s", picture.error.c_str());
    return false;
  }
  const int width = int(picture_width(picture.geometry));
  const int height = int(picture_height(picture.geometry));
  auto *block = new RgbBlock(std::move(picture.rgb));
  // The image keeps the converted bytes' own memory, and frees it.
  *image = QImage(block->data(), width, height, qsizetype(width) * 3, QImage::Format_RGB888,
                  free_mapped, block);
  return !image->isNull();
}

QVariant Yuv422Handler::option(ImageOption option) const {
  if (option == Size) {
    if (const std::optional<Geometry> g = known_geometry())
      return QSize(int(picture_width(*g)), int(picture_height(*g)));
    return {};
  }
  if (option == ImageFormat)
    return QImage::Format_RGB888;
  return {};
}

bool Yuv422Handler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat;
}

}  // namespace rawyuv::viewers
