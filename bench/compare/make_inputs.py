"""Writes the comparison inputs into a folder: synthetic pictures made here,
saved as BMP files with 40-byte information headers.

    make_inputs.py FOLDER
"""
import os
import sys

import numpy as np
from PIL import Image


def photo(height, width, seed):
    """Smooth gradients, soft blobs and sensor-like noise: many colours."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    y /= height
    x /= width
    channels = []
    for c in range(3):
        v = 0.5 + 0.3 * np.sin(2 * np.pi * (x * (1 + c) + 0.5 * y)) * np.cos(2 * np.pi * y * (2 - 0.5 * c))
        for _ in range(6):
            cy, cx, r = rng.random(3)
            v += 0.25 * np.exp(-((y - cy) ** 2 + (x - cx) ** 2) / (0.02 + 0.05 * r))
        v += rng.normal(0, 0.03, size=v.shape).astype(np.float32)
        channels.append(np.clip(v * 200, 0, 255).astype(np.uint8))
    return np.dstack(channels)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def save(name, array, mode):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            Image.fromarray(array, mode).save(path)

    save("grey-4096.bmp", photo(4096, 4096, 1)[:, :, 1], "L")
    save("grey-1024.bmp", photo(1024, 1024, 2)[:, :, 1], "L")
    save("colour-2048.bmp", photo(2048, 2048, 3), "RGB")
    save("photo-6000x4000.bmp", photo(4000, 6000, 4), "RGB")
    rng = np.random.default_rng(5)
    table = rng.integers(0, 256, size=(200, 3), dtype=np.uint8)
    index = (photo(4096, 4096, 6)[:, :, 0].astype(np.uint32) * 200) // 256
    save("colours200-4096.bmp", table[index], "RGB")


if __name__ == "__main__":
    main()
