#!/usr/bin/env python3
"""Small picture files that declare far more than they hold, and other
hostile pictures, made at test time (the tool tests' decompression bombs):

  hostile_pictures.py KIND OUT [WIDTH HEIGHT [SCANS]]

  ppm-bomb       a binary PPM header and no samples
  png-bomb       an RGB PNG whose one IDAT holds an empty deflate stream
  tiff-bomb      an RGB TIFF of one deflate strip of a few rows' data
  tiff-rgba-bomb the same in min-is-white gray (read through libtiff's RGBA reader)
  tiff-tiles     an RGB TIFF of 256 x 256 tiles that all point at one deflate tile
  tiff-plain     an RGB TIFF of one uncompressed strip of all its pixels, after its header
  jpeg-bomb      a baseline gray JPEG whose data ends after a few blocks
  jpeg-scans     a progressive gray JPEG: its DC scan, then SCANS empty AC scans
  ppm-empty      a PPM of 0 x 0 pixels
  tiff-empty     a TIFF of 0 x 0 pixels
  plain-ppm      a plain-text PPM (P3) of 1 x 1
  plain-pgm      a plain-text PGM (P2) of 1 x 1
"""
import struct
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bomb(width, height):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"")) + png_chunk(b"IEND", b""))


def tiff(width, height, photometric, samples, data, compression=8):
    """Little-endian TIFF, one strip of `data`, 8 bits a sample."""
    entries = []
    extra = b""
    offset_of_extra = 8 + 2 + 12 * 10 + 4
    if samples > 1:
        bits = (3, samples, offset_of_extra)
        extra = struct.pack("<" + "H" * samples, *([8] * samples))
    else:
        bits = (3, 1, 8)
    data_offset = offset_of_extra + len(extra)
    for tag, kind, count, value in [
            (256, 4, 1, width), (257, 4, 1, height), (258,) + bits, (259, 3, 1, compression),
            (262, 3, 1, photometric), (273, 4, 1, data_offset), (277, 3, 1, samples),
            (278, 4, 1, max(height, 1)), (279, 4, 1, len(data)), (284, 3, 1, 1)]:
        if kind == 3 and count == 1:
            entries.append(struct.pack("<HHIHH", tag, kind, count, value, 0))
        else:
            entries.append(struct.pack("<HHII", tag, kind, count, value))
    return (b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) +
            b"".join(entries) + struct.pack("<I", 0) + extra + data)


def tiff_tiles(width, height, side=256):
    """Little-endian tiled RGB TIFF: every tile's offset at the same data."""
    tiles = ((width + side - 1) // side) * ((height + side - 1) // side)
    data = zlib.compress(b"\x00" * (side * side * 3))
    entries = 10
    bits_at = 8 + 2 + 12 * entries + 4
    offsets_at = bits_at + 6
    counts_at = offsets_at + 4 * tiles
    data_at = counts_at + 4 * tiles
    fields = [struct.pack("<HHII", 256, 4, 1, width), struct.pack("<HHII", 257, 4, 1, height),
              struct.pack("<HHII", 258, 3, 3, bits_at), struct.pack("<HHIHH", 259, 3, 1, 8, 0),
              struct.pack("<HHIHH", 262, 3, 1, 2, 0), struct.pack("<HHIHH", 277, 3, 1, 3, 0),
              struct.pack("<HHII", 322, 4, 1, side), struct.pack("<HHII", 323, 4, 1, side),
              struct.pack("<HHII", 324, 4, tiles, offsets_at),
              struct.pack("<HHII", 325, 4, tiles, counts_at)]
    return (b"II*\x00" + struct.pack("<IH", 8, entries) + b"".join(fields) + struct.pack("<I", 0) +
            struct.pack("<HHH", 8, 8, 8) + struct.pack("<%dI" % tiles, *([data_at] * tiles)) +
            struct.pack("<%dI" % tiles, *([len(data)] * tiles)) + data)


class Bits:
    """JPEG entropy-coded bits, most significant first, 0xFF stuffed."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.count = 0

    def bytes(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def segment(marker, data):
    return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data


def jpeg_head(width, height, frame_marker):
    quant = segment(0xDB, b"\x00" + b"\x01" * 64)
    frame = segment(frame_marker, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # DC: one code of one bit, for a difference of 0.
    dc = segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    return b"\xff\xd8" + quant + frame + dc


def scan(ss, se):
    return segment(0xDA, bytes([1, 1, 0x00, ss, se, 0]))


def jpeg_bomb(width, height):
    # AC: one code of one bit, end of block: a block is two bits.
    ac = segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    return jpeg_head(width, height, 0xC0) + ac + scan(0, 63) + b"\x00" * 1800 + b"\xff\xd9"


def jpeg_scans(width, height, scans):
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    # AC: the fifteen end-of-band runs EOB0 .. EOB14, four bits each.
    symbols = bytes(r << 4 for r in range(15))
    ac = segment(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + symbols)
    # A zero bit a block, the last byte filled with ones.
    dc = b"\x00" * (blocks // 8) + (bytes([(1 << (8 - blocks % 8)) - 1]) if blocks % 8 else b"")
    empty = Bits()
    left = blocks
    while left:
        run = min(left, 32767)
        r = run.bit_length() - 1
        empty.put(r, 4)
        empty.put(run - (1 << r), r)
        left -= run
    ac_scan = scan(1, 63) + empty.bytes()
    return (jpeg_head(width, height, 0xC2) + ac + scan(0, 0) + dc +
            ac_scan * scans + b"\xff\xd9")


def main():
    kind, out = sys.argv[1], sys.argv[2]
    width, height = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (0, 0)
    rows = zlib.compress(b"\x00" * 3000)
    made = {
        "ppm-bomb": lambda: b"P6\n%d %d\n255\n" % (width, height),
        "png-bomb": lambda: png_bomb(width, height),
        "tiff-bomb": lambda: tiff(width, height, 2, 3, rows),
        "tiff-rgba-bomb": lambda: tiff(width, height, 0, 1, rows),
        "tiff-tiles": lambda: tiff_tiles(width, height),
        "tiff-plain": lambda: tiff(width, height, 2, 3,
                                   (bytes(range(256)) * (width * height * 3 // 256 + 1))
                                   [:width * height * 3], compression=1),
        "jpeg-bomb": lambda: jpeg_bomb(width, height),
        "jpeg-scans": lambda: jpeg_scans(width, height, int(sys.argv[5])),
        "ppm-empty": lambda: b"P6\n0 0\n255\n",
        "tiff-empty": lambda: tiff(0, 0, 2, 3, b"", compression=1),
        "plain-ppm": lambda: b"P3\n1 1\n255\n10 20 30\n",
        "plain-pgm": lambda: b"P2\n1 1\n255\n10\n",
    }[kind]()
    with open(out, "wb") as f:
        f.write(made)


main()
