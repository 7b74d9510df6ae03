// The Qt image plug-in of raw 4:2:2 pictures (Qt 5 and Qt 6): Gwenview,
// Dolphin's thumbnails through kio-extras and every program that reads
// through QImageReader open .422 files with it. The files have no header,
// so the plug-in answers for its file extensions and MIME type only, never
// for content it is asked to recognise.
#pragma once

#include <QImageIOPlugin>

class Yuv422Plugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "yuv422.json")

 public:
  Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
  QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override;
};
