"""The spectrum job with numpy's fft2 (double precision) and Pillow for the files.

    numpy_spectrum.py IN.bmp OUT.bmp
"""
import sys

import numpy as np
from PIL import Image


def main():
    picture = Image.open(sys.argv[1])
    rgb = np.asarray(picture.convert("RGB"))[::-1]  # rows in file order
    grey = bool((rgb[:, :, 0] == rgb[:, :, 1]).all() and (rgb[:, :, 1] == rgb[:, :, 2]).all())
    height, width = rgb.shape[:2]
    ph = 1 << (height - 1).bit_length()
    pw = 1 << (width - 1).bit_length()
    top, left = (ph - height) // 2, (pw - width) // 2
    sign = np.where((np.add.outer(np.arange(ph), np.arange(pw)) & 1) == 1, -1.0, 1.0)
    planes = [rgb[:, :, 0]] if grey else [rgb[:, :, c] for c in range(3)]
    out = []
    for plane in planes:
        canvas = np.pad(plane, ((top, ph - height - top), (left, pw - width - left)), mode="edge")
        spectrum = np.fft.fft2(canvas / 256.0 * sign)
        level = np.log1p(np.abs(spectrum) ** 2)
        out.append(np.floor(255 * level / level[ph // 2, pw // 2]).astype(np.uint8))
    result = out[0] if grey else np.dstack(out)
    Image.fromarray(result[::-1]).save(sys.argv[2])


if __name__ == "__main__":
    main()
