"""Times the Python module against what a numpy or Pillow user would write.

    PYTHONPATH=build/python python3 bench/python_bench.py [--rounds N]

One process, interleaved: every round runs each job's two sides in turn (ours
first in even rounds, theirs first in odd ones), and a job's ratio is the
median of its per-round ratios (below 1: ours is faster). The jobs:

  spectrum  bmpio.spectrum of a 2048 x 2048 grey array, against the same
            mapping in numpy: the picture centred on its power-of-two canvas
            with its edges repeated, scaled by 1/256, checkerboarded,
            numpy.fft.fft2, then 255 ln(1 + |F|^2) / ln(1 + |F0|^2) rounded
            down (target <= 0.25)
  read      bmpio.read of a 4000 x 3000 24-bit file, against
            numpy.asarray(PIL.Image.open(p).convert("RGB")) (target <= 0.6)
  palette   bmpio.palette of a 4000 x 3000 photo-like array, against
            Image.quantize(256, method=Image.Quantize.FASTOCTREE) of the
            same picture already in Pillow (target <= 0.35)
  threads   bmpio.palette and bmpio.spectrum of eight 1024 x 1024 colour
            pictures on eight threads, against the same on one thread:
            throughput ratio (target >= 5, and at most the core count)

Inputs are the photo-like pictures of bench/compare/make_inputs.py, made by
numpy and saved by Pillow in a temporary folder, removed at exit. Before timing, the numpy spectrum is compared with bmpio's: the
share of bytes within 1 of each other is printed (the numpy side computes in
double precision, so exact agreement is not expected).
"""
import argparse
import concurrent.futures
import os
import statistics
import tempfile
import time

import sys

import numpy as np
from PIL import Image

import bmpio

# The comparison inputs' photo-like pictures (bench/compare/make_inputs.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "compare"))
from make_inputs import photo as photo_like  # noqa: E402


def numpy_spectrum(grey):
    """specplot's mapping written with numpy, for a top-row-first grey array."""
    rows = grey[::-1]  # file order: the bottom row first
    h, w = rows.shape
    ph, pw = 1 << (h - 1).bit_length(), 1 << (w - 1).bit_length()
    top, left = (ph - h) // 2, (pw - w) // 2
    canvas = np.pad(rows, ((top, ph - h - top), (left, pw - w - left)), mode="edge")
    samples = canvas.astype(np.float32) * np.float32(1 / 256)
    checker = (np.arange(ph)[:, None] + np.arange(pw)[None, :]) & 1
    samples[checker == 1] *= -1
    f = np.fft.fft2(samples)
    level = np.log1p(f.real ** 2 + f.imag ** 2)
    scale = 255 / level[ph // 2, pw // 2]
    return (level * scale).astype(np.uint8)[::-1]


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def run_jobs(jobs, rounds):
    """jobs: [(name, ours, theirs)]; each call once as a warm-up, then
    rounds of all jobs in turn, the two sides of a job in turn, ours first
    in even rounds and theirs first in odd ones (the first call after
    another job's pays for the memory that job gave back, so neither side
    always comes first). Returns {name: (ours times, theirs times)}."""
    for _, ours, theirs in jobs:
        ours()
        theirs()
    times = {name: ([], []) for name, _, _ in jobs}
    for round_number in range(rounds):
        for name, ours, theirs in jobs:
            if round_number % 2 == 0:
                times[name][0].append(timed(ours))
                times[name][1].append(timed(theirs))
            else:
                times[name][1].append(timed(theirs))
                times[name][0].append(timed(ours))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        grey = photo_like(2048, 2048, 1)[..., 1].copy()
        photo = photo_like(3000, 4000, 2)
        photo_path = os.path.join(folder, "photo.bmp")
        Image.fromarray(photo).save(photo_path)
        photo_image = Image.fromarray(photo)
        pictures = [photo_like(1024, 1024, 10 + i) for i in range(8)]

        ours_spectrum = bmpio.spectrum(grey)
        close = np.mean(np.abs(ours_spectrum.astype(int) - numpy_spectrum(grey).astype(int)) <= 1)
        print(f"numpy spectrum within 1 of bmpio.spectrum: {100 * close:.2f} % of bytes")
        assert np.array_equal(bmpio.read(photo_path), photo)

        def work(picture):
            bmpio.palette(picture)
            bmpio.spectrum(picture)

        pool = concurrent.futures.ThreadPoolExecutor(8)
        jobs = [
            ("spectrum grey 2048² / numpy fft2", lambda: bmpio.spectrum(grey),
             lambda: numpy_spectrum(grey)),
            ("read 4000 × 3000 24-bit / Pillow open + convert + asarray",
             lambda: bmpio.read(photo_path),
             lambda: np.asarray(Image.open(photo_path).convert("RGB"))),
            ("palette 4000 × 3000 photo / Pillow quantize(256, FASTOCTREE)",
             lambda: bmpio.palette(photo),
             lambda: photo_image.quantize(256, method=Image.Quantize.FASTOCTREE)),
            ("threads: 8 × (palette + spectrum) of 1024² colour, 8 threads / 1 thread",
             lambda: list(pool.map(work, pictures)),
             lambda: [work(p) for p in pictures]),
        ]
        targets = ["≤ 0.25", "≤ 0.60", "≤ 0.35", "≥ 5 (throughput)"]
        times = run_jobs(jobs, args.rounds)
        pool.shutdown()

    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print(f"bmpio {bmpio.__version__}, numpy {np.__version__}, Pillow {Image.__version__}, "
          f"{cores} cores available, {args.rounds} rounds")
    print("| job | ours (s) | theirs (s) | ratio | target |")
    print("|---|---|---|---|---|")
    for (name, _, _), target in zip(jobs, targets):
        ours, theirs = times[name]
        ratios = [a / b for a, b in zip(ours, theirs)]
        ratio = statistics.median(ratios)
        if name.startswith("threads"):
            ratio = 1 / ratio  # throughput: one thread's time over eight threads'
        print(f"| {name} | {statistics.median(ours):.4f} | {statistics.median(theirs):.4f} "
              f"| {ratio:.2f} | {target} |")


if __name__ == "__main__":
    main()
