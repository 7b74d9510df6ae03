// Reads one raw 4:2:2 picture from a QImageReader's device: a file by its
// descriptor (the plug-in's decoders on several threads; only a regular
// file, never a pipe or device opened as one), another random-access
// device by offset, another sequential one (a process, a socket) to its
// end. The geometry is the one the device's whole size gives; the size
// alone answers QImageReader::size().
#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QVariant>

#include <optional>

#include "core/format/geometry.h"

namespace rawyuv::viewers {

class Yuv422Handler : public QImageIOHandler {
 public:
  bool canRead() const override;
  bool read(QImage *image) override;
  QVariant option(ImageOption option) const override;
  bool supportsOption(ImageOption option) const override;

 private:
  // The geometry of a device whose size is known (a regular file, a
  // buffer); none for a stream, a file that is no regular file, or a size
  // that fits none.
  std::optional<Geometry> known_geometry() const;
  bool read_stream(QImage *image);
};

}  // namespace rawyuv::viewers
