"""Times bmpfix against ImageMagick on a 6000 x 4000 32-bit V5 file.

    bmpfix_vs_convert.py BMPFIX WORKDIR [ROUNDS]

The input is a V5 header (124 bytes) with bit-field masks 00FF0000/0000FF00/
000000FF and an alpha mask, as image editors write it; bmpfix writes the
32-bit plain file, ImageMagick's `convert IN -strip -type TrueColor BMP3:OUT`
a 24-bit one. Both are whole processes, interleaved, medians of ROUNDS runs
after one warm-up each. Both outputs are checked to hold the input's colours
at a few pixels. Prints the times and the ratio; exits 1 when bmpfix takes
more than half of convert's time.
"""
import os
import statistics
import struct
import subprocess
import sys
import time

WIDTH, HEIGHT = 6000, 4000


def make_input(path):
    row = bytearray(4 * WIDTH)
    for x in range(WIDTH):
        struct.pack_into("<I", row, 4 * x, (0xFF if x % 7 else 0x80) << 24 | (x * 2654435761) & 0xFFFFFF)
    pixels = bytes(row) * HEIGHT
    info = struct.pack("<IiiHHIIiiII", 124, WIDTH, HEIGHT, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
    info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    info += b"sRGB" + bytes(124 - len(info) - 4)
    offset = 14 + len(info)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels)
    return bytes(row)


def pixel_of(path, x, y):
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    stride = (bits * width + 31) // 32 * 4
    at = offset + (height - 1 - y) * stride + x * bits // 8
    return tuple(data[at:at + 3])


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    bmpfix, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "v5-6000x4000.bmp")
    row = make_input(source)
    fixed = os.path.join(work, "bmpfix-out.bmp")
    converted = os.path.join(work, "convert-out.bmp")
    commands = {
        "bmpfix": [bmpfix, "-q", source, fixed],
        "convert": ["convert", source, "-strip", "-type", "TrueColor", "BMP3:" + converted],
    }
    times = {name: [] for name in commands}
    for name, argv in commands.items():
        timed(argv)  # warm-up
    for _ in range(rounds):
        for name, argv in commands.items():
            times[name].append(timed(argv))
    for x, y in ((0, 0), (3, 1), (5999, 3999)):
        want = tuple(row[4 * x:4 * x + 3])
        for path in (fixed, converted):
            have = pixel_of(path, x, y)
            if have != want:
                sys.exit("%s: pixel %d,%d is %s, not %s" % (path, x, y, have, want))
    fix = statistics.median(times["bmpfix"])
    conv = statistics.median(times["convert"])
    print("V5 32-bit 6000 x 4000: bmpfix %.0f ms, convert %.0f ms, ratio %.2f (target at most 0.50)"
          % (1000 * fix, 1000 * conv, fix / conv))
    return 0 if fix <= 0.5 * conv else 1


if __name__ == "__main__":
    sys.exit(main())
