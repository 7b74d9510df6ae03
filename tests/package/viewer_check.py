#!/usr/bin/python3
# Inside a clean Debian with the packages installed (in_system.sh runs it):
# each .422 given loaded as the system's viewers load it, through the
# packaged loaders, into PPMs for the host to judge:
#   NAME.gdk-file.ppm    GdkPixbuf.Pixbuf.new_from_file
#   NAME.gdk-stream.ppm  a GdkPixbuf.PixbufLoader for image/x-yuv422 fed 64 KiB at a time
#   NAME.qt.ppm          QImageReader (PyQt 5 or 6, whichever is there)
# and in viewers-info.txt "NAME gdk-info|qt-size WIDTH HEIGHT" from
# gdk_pixbuf_get_file_info and QImageReader::size(). A load that fails is
# noted in the log and leaves its PPM out.
#
#   viewer_check.py OUT-DIR PICTURE.422...
import os
import sys
import traceback

import gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf

try:
    from PyQt6.QtGui import QImage, QImageReader
    RGB888 = QImage.Format.Format_RGB888
except ImportError:
    from PyQt5.QtGui import QImage, QImageReader
    RGB888 = QImage.Format_RGB888


def write_ppm(path, width, height, rows):
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (width, height))
        for row in rows:
            f.write(row)


def pixbuf_rows(pixbuf):
    pixels = pixbuf.get_pixels()
    stride, channels, width = pixbuf.get_rowstride(), pixbuf.get_n_channels(), pixbuf.get_width()
    for y in range(pixbuf.get_height()):
        row = pixels[y * stride:y * stride + width * channels]
        yield row if channels == 3 else b''.join(row[x:x + 3] for x in range(0, len(row), channels))


def save_pixbuf(pixbuf, path):
    write_ppm(path, pixbuf.get_width(), pixbuf.get_height(), pixbuf_rows(pixbuf))


def gdk_stream(path):
    loader = GdkPixbuf.PixbufLoader.new_with_mime_type('image/x-yuv422')
    with open(path, 'rb') as f:
        while True:
            piece = f.read(65536)
            if not piece:
                break
            loader.write(piece)
    loader.close()
    return loader.get_pixbuf()


def qt_load(path, out):
    reader = QImageReader(path)
    image = reader.read()
    if image.isNull():
        raise RuntimeError(reader.errorString())
    image = image.convertToFormat(RGB888)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes() if hasattr(image, 'sizeInBytes') else image.byteCount())
    data = bytes(bits)
    line = image.bytesPerLine()
    write_ppm(out, image.width(), image.height(),
              (data[y * line:y * line + image.width() * 3] for y in range(image.height())))


def main():
    out = sys.argv[1]
    info = []
    for path in sys.argv[2:]:
        name = os.path.splitext(os.path.basename(path))[0]
        steps = [
            ('gdk-file', lambda: save_pixbuf(GdkPixbuf.Pixbuf.new_from_file(path),
                                             f'{out}/{name}.gdk-file.ppm')),
            ('gdk-stream', lambda: save_pixbuf(gdk_stream(path), f'{out}/{name}.gdk-stream.ppm')),
            ('qt', lambda: qt_load(path, f'{out}/{name}.qt.ppm')),
        ]
        for what, step in steps:
            try:
                step()
            except Exception:
                print(f'{name}: {what} failed', file=sys.stderr)
                traceback.print_exc()
        found = GdkPixbuf.Pixbuf.get_file_info(path)
        if found[0] is not None:
            info.append(f'{name} gdk-info {found[1]} {found[2]}')
        size = QImageReader(path).size()
        if size.isValid():
            info.append(f'{name} qt-size {size.width()} {size.height()}')
    with open(f'{out}/viewers-info.txt', 'w') as f:
        f.write(''.join(line + '\n' for line in info))


main()
