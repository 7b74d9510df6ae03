#!/usr/bin/python3
"""glycin's side of the package check, in the clean Debian 13 (in_system.sh).

  glycin_check.py make-cases DIR   the .422 cases of the pixel table
  glycin_check.py load DIR         each case through glycin's own API
                                   (gir1.2-gly-1) with its bubblewrap
                                   sandbox on: NAME-glycin.ppm, and a line
                                   of report.txt per case
  glycin_check.py make-folder DIR  two pictures for Loupe to step through

A case's bytes decide the way glycin routes it: glycin sniffs the first
64 KiB before the name, and data without control characters there is
text/plain to GIO (the "bright" cases), other data is unknown and the name
gives image/x-yuv422 (the "pattern" cases).
"""
import os
import sys

import gi

gi.require_version('Gly', '1')
from gi.repository import Gio, Gly  # noqa: E402

# name: (sub-image width, height, across, down, content); the size guess
# gives each geometry back from the byte count.
CASES = {
    'pattern-640x480': (640, 480, 1, 1, 'pattern'),
    'bright-1024x680-in-1x2': (1024, 680, 1, 2, 'bright'),
    'pattern-640x480-in-3x2': (640, 480, 3, 2, 'pattern'),
    'bright-shape-16x9-160x90': (160, 90, 1, 1, 'bright'),
}
# A length that fits no geometry: refused with a reason.
REFUSED = {'refused-4800-bytes': 4800}


def stored_row(width, y, content, seed):
    """One stored UYVY row: a picture-like gradient with a little texture;
    'pattern' rows reach down to black (bytes below 0x20), 'bright' ones
    stay within 0x30..0xef."""
    row = bytearray(width * 2)
    for x in range(0, width - 1, 2):
        luma = (x * 3 + y * 2 + seed * 37) % 256
        cb = 128 + ((x // 8 + seed) % 64) - 32
        cr = 128 + ((y // 8 + seed) % 64) - 32
        if content == 'bright':
            luma = 0x30 + luma * 0xbf // 255
        row[x * 2:x * 2 + 4] = bytes((cb, luma, cr, (luma + 5) % 256 if content == 'pattern'
                                      else min(luma + 5, 0xef)))
    if content == 'bright':  # DEL (0x7f) is a control character too
        row = row.replace(b'\x7f', b'\x7e')
    return bytes(row)


def write_case(path, width, height, across, down, content):
    with open(path, 'wb') as out:
        for tile in range(across * down):
            for y in range(height):
                out.write(stored_row(width, y, content, tile))


def load(path):
    loader = Gly.Loader.new(Gio.File.new_for_path(path))
    loader.set_sandbox_selector(Gly.SandboxSelector.BWRAP)
    image = loader.load()
    frame = image.next_frame()
    return image, frame


def write_ppm(path, frame):
    """The frame's pixels as R, G, B, whatever order of three bytes the
    loader gave them in."""
    data = frame.get_buf_bytes().get_data()
    width, height, stride = frame.get_width(), frame.get_height(), frame.get_stride()
    nick = frame.get_memory_format().value_nick
    if nick not in ('r8g8b8', 'b8g8r8'):
        raise ValueError('a frame in %s, not three bytes a pixel' % nick)
    with open(path, 'wb') as out:
        out.write(b'P6\n%d %d\n255\n' % (width, height))
        for y in range(height):
            row = bytearray(data[y * stride:y * stride + width * 3])
            if nick == 'b8g8r8':
                row[0::3], row[2::3] = row[2::3], row[0::3]
            out.write(row)


def main():
    command, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if command == 'make-cases':
        for name, (w, h, a, d, content) in CASES.items():
            write_case(os.path.join(folder, name + '.422'), w, h, a, d, content)
        for name, size in REFUSED.items():
            with open(os.path.join(folder, name + '.422'), 'wb') as out:
                out.write(bytes(size))
    elif command == 'make-folder':
        # Loupe's folder: a red picture, then (by name) a blue one whose
        # first rows are black, so that glycin routes the first as
        # text/plain and the second by its name.
        # (chroma bytes are signed, 0 neutral, as the camera writes them)
        red = bytes((240, 82, 90, 82)) * (640 * 480 // 2)
        blue = bytes((0, 16, 0, 16)) * (640 * 8 // 2) + \
            bytes((110, 41, 240, 41)) * (640 * 472 // 2)
        for name, data in (('1-red.422', red), ('2-blue.422', blue)):
            with open(os.path.join(folder, name), 'wb') as out:
                out.write(data)
    elif command == 'load':
        lines = []
        for name in sorted(list(CASES) + list(REFUSED)):
            try:
                image, frame = load(os.path.join(folder, name + '.422'))
                write_ppm(os.path.join(folder, name + '-glycin.ppm'), frame)
                lines.append('\t'.join((name, image.get_mime_type(), str(frame.get_width()),
                                        str(frame.get_height()),
                                        frame.get_memory_format().value_nick)))
            except Exception as error:  # glycin's refusal, as a viewer gets it
                lines.append('\t'.join((name, 'ERROR', str(error).replace('\n', ' '))))
        with open(os.path.join(folder, 'report.txt'), 'w') as out:
            out.write('\n'.join(lines) + '\n')
    else:
        sys.exit('usage: glycin_check.py make-cases|load|make-folder DIR')


if __name__ == '__main__':
    main()
