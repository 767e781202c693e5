#!/usr/bin/env python3
"""Converts an uncompressed BMP (1, 2, 4, 8, 16, 24 or 32 bits, 40-byte
information header) to an 8-bit RGB PNG, with the Python standard library only.

    python3 docs/bmp_to_png.py INPUT.bmp OUTPUT.png [SCALE]

SCALE (default 1) repeats every pixel SCALE x SCALE times, so that a small
image stays visible on a web page. Used for the pictures of README.md and docs/.
"""
import struct
import sys
import zlib


def read_bmp(data):
    """Returns (width, height, rows) with rows top row first, each a bytes
    object of width * 3 bytes in the order red, green, blue."""
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset, header_size = struct.unpack_from("<II", data, 10)
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if header_size != 40 or planes != 1 or compression != 0:
        raise ValueError("only uncompressed BMPs with a 40-byte header are converted")
    if width <= 0 or height == 0:
        raise ValueError("empty image")
    table = []
    if bits <= 8:
        entries = 1 << bits
        for i in range(entries):
            b, g, r = data[54 + 4 * i: 57 + 4 * i]
            table.append(bytes((r, g, b)))
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        row = data[offset + y * stride: offset + (y + 1) * stride]
        row = row.ljust(stride, b"\0")
        out = bytearray()
        for x in range(width):
            if bits <= 8:
                bit = x * bits
                index = (row[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
                out += table[index]
            elif bits == 16:
                p = row[2 * x] | row[2 * x + 1] << 8
                for shift in (10, 5, 0):
                    v = (p >> shift) & 31
                    out.append(v << 3 | v >> 2)
            elif bits in (24, 32):
                step = bits // 8
                b, g, r = row[step * x: step * x + 3]
                out += bytes((r, g, b))
            else:
                raise ValueError("unsupported bit count %d" % bits)
        rows.append(bytes(out))
    if height > 0:  # stored bottom row first
        rows.reverse()
    return width, abs(height), rows


def png_chunk(kind, body):
    crc = zlib.crc32(kind + body) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(png_chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    scale = int(argv[3]) if len(argv) == 4 else 1
    with open(argv[1], "rb") as f:
        width, height, rows = read_bmp(f.read())
    if scale > 1:
        rows = [b"".join(row[3 * x: 3 * x + 3] * scale for x in range(width))
                for row in rows for _ in range(scale)]
        width, height = width * scale, height * scale
    write_png(argv[2], width, height, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
