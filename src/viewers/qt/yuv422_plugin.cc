/*
 * Offers reading, never writing, for a few format names in upper or lower case, and gives each
 * request a new handler set to its device and format.
 */
#include "viewers/qt/yuv422_plugin.h"

#include "viewers/qt/yuv422_handler.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

bool is_key(const QByteArray &format) {
  const QByteArray key = format.toLower();
  return key == "422" || key == "uyvy" || key == "yuyv" || key == "yuv-422";
}

}  // namespace

QImageIOPlugin::Capabilities Yuv422Plugin::capabilities(QIODevice *device,
                                                        const QByteArray &format) const {
  // Only by name: any bytes could be a headerless picture.
  if (!is_key(format))
    return {};
  // A null device means that only the format name is asked about; a device that cannot be read
  // gets no capability.
  if (device == nullptr || device->isReadable())
    return CanRead;
  return {};
}

QImageIOHandler *Yuv422Plugin::create(QIODevice *device, const QByteArray &format) const {
  auto *handler = new Yuv422Handler;
  handler->setDevice(device);
  handler->setFormat(format);
  return handler;
}
