// A QImageReader program, as Qt viewers read pictures, for the viewer tests:
//
//   qt_client file PICTURE OUT.ppm     QImageReader(PICTURE): the format from
//                                      the name, the picture by its descriptor
//   qt_client buffer PICTURE OUT.ppm   the file's bytes in a QBuffer, format "422"
//   qt_client stdin OUT.ppm            standard input as a QFile (refused when a pipe)
//   qt_client process PICTURE OUT.ppm  the output of `cat PICTURE` (QProcess: a
//                                      sequential device, read to its end)
//   qt_client size PICTURE             QImageReader::size(): "WIDTH HEIGHT"
//
// Run with QT_QPA_PLATFORM=offscreen where there is no display. The pixels
// go out as a binary PPM; exit status 1 with the reader's error when the
// picture does not load.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <cstdio>
#include <cstring>

namespace {

int write_ppm(const QImage &read, const char *out) {
  const QImage image = read.convertToFormat(QImage::Format_RGB888);
  FILE *f = std::fopen(out, "wb");
  if (f == nullptr) {
    std::perror(out);
    return 1;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::fwrite(image.constScanLine(y), 1, size_t(image.width()) * 3, f);
  return std::fclose(f) == 0 ? 0 : 1;
}

int read_with(QImageReader &reader, const char *out) {
  QImage image;
  if (!reader.read(&image)) {
    std::fprintf(stderr, "qt_client: %s\n", qPrintable(reader.errorString()));
    return 1;
  }
  return write_ppm(image, out);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "file") == 0) {
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    return read_with(reader, argv[3]);
  }
  if (argc == 4 && std::strcmp(argv[1], "buffer") == 0) {
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
      return 1;
    QBuffer buffer;
    buffer.setData(file.readAll());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "422");
    return read_with(reader, argv[3]);
  }
  if (argc == 3 && std::strcmp(argv[1], "stdin") == 0) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
      return 1;
    QImageReader reader(&in, "422");
    return read_with(reader, argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], "process") == 0) {
    QProcess cat;
    cat.start("cat", {QString::fromLocal8Bit(argv[2])}, QIODevice::ReadOnly);
    if (!cat.waitForStarted())
      return 1;
    QImageReader reader(&cat, "422");
    const int status = read_with(reader, argv[3]);
    cat.waitForFinished();
    return status;
  }
  if (argc == 3 && std::strcmp(argv[1], "size") == 0) {
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    const QSize size = reader.size();
    if (!size.isValid()) {
      std::fprintf(stderr, "qt_client: no size: %s\n", qPrintable(reader.errorString()));
      return 1;
    }
    std::printf("%d %d\n", size.width(), size.height());
    return 0;
  }
  std::fprintf(stderr,
               "usage: qt_client file|buffer|process PICTURE OUT.ppm | stdin OUT.ppm | size PICTURE\n");
  return 2;
}
