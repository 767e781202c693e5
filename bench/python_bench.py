"""Times the Python module against what a numpy or Pillow user would write.

    PYTHONPATH=build/python python3 bench/python_bench.py [--rounds N] [--no-memory]
        [--only TEXT]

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
  spectrum workers=-1
            bmpio.spectrum(a, workers=-1) of a 4096 x 4096 grey array,
            against the scipy pipeline with workers=-1: scipy.fft.fft2 of
            the checkerboarded complex64 samples, |F|^2, log, scaling
            (target <= 0.35); the checkerboard puts the zero frequency in the
            middle, as a shift would
  palette 24 Mpx
            bmpio.palette of a 6000 x 4000 photo on one core, against
            Pillow's quantize(256, FASTOCTREE) (target <= 0.30)
  palette 24 Mpx workers=-1
            the same with workers=-1, against workers=1

Then, unless --no-memory, the peak memory of each call on its own: a fresh
process per case loads the input, notes its peak resident set (ru_maxrss),
makes the call once and reports how far the peak rose (VmHWM).

Inputs are the photo-like pictures of bench/compare/make_inputs.py, made by
numpy and saved by Pillow in a temporary folder, removed at exit. Before timing, the numpy spectrum is compared with bmpio's: the
share of bytes within 1 of each other is printed (the numpy side computes in
double precision, so exact agreement is not expected).
"""
import argparse
import concurrent.futures
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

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


def scipy_spectrum(grey, workers):
    """The spectrum pipeline with scipy.fft on workers threads, for a grey
    array whose sides are powers of two: samples scaled by 1/256 and
    checkerboarded (the shift), a complex64 transform, |F|^2, log, scaling."""
    import scipy.fft
    h, w = grey.shape
    samples = grey[::-1].astype(np.complex64) * np.float32(1 / 256)
    samples[0::2, 1::2] *= -1
    samples[1::2, 0::2] *= -1
    f = scipy.fft.fft2(samples, workers=workers, overwrite_x=True)
    level = np.log1p(f.real ** 2 + f.imag ** 2)
    return (level * (255 / level[h // 2, w // 2])).astype(np.uint8)[::-1]


# The cases whose peak memory is measured: name -> (input, call).
MEMORY_CASES = {
    "spectrum grey 4096², workers=1": ("grey4096", lambda a: bmpio.spectrum(a)),
    "spectrum grey 4096², workers=-1": ("grey4096", lambda a: bmpio.spectrum(a, workers=-1)),
    "scipy pipeline grey 4096², workers=-1": ("grey4096", lambda a: scipy_spectrum(a, -1)),
    "palette 24 Mpx, workers=1": ("photo24", lambda a: bmpio.palette(a)),
    "palette 24 Mpx, workers=-1": ("photo24", lambda a: bmpio.palette(a, workers=-1)),
    "Pillow quantize 24 Mpx": (
        "photo24", lambda a: Image.fromarray(a).quantize(256, method=Image.Quantize.FASTOCTREE)),
}


def peak_kib():
    """The process's peak resident set in KiB: VmHWM, which belongs to this
    program's memory alone (ru_maxrss also keeps the peak of the process
    that started it, across the exec), else ru_maxrss."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def peak_rise(case, path):
    """Run in a fresh process: the rise of the peak resident set, in MiB,
    over one call of a case on the array saved at path."""
    a = np.load(path)
    call = MEMORY_CASES[case][1]
    before = peak_kib()
    call(a)
    return (peak_kib() - before) / 1024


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
    parser.add_argument("--no-memory", action="store_true", help="skip the peak memory")
    parser.add_argument("--only", metavar="TEXT",
                        help="time only the jobs whose name holds TEXT")
    parser.add_argument("--peak", nargs=2, metavar=("CASE", "NPY"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak:
        print(peak_rise(*args.peak))
        return

    with tempfile.TemporaryDirectory() as folder:
        grey = photo_like(2048, 2048, 1)[..., 1].copy()
        photo = photo_like(3000, 4000, 2)
        photo_path = os.path.join(folder, "photo.bmp")
        Image.fromarray(photo).save(photo_path)
        photo_image = Image.fromarray(photo)
        pictures = [photo_like(1024, 1024, 10 + i) for i in range(8)]
        grey4096 = photo_like(4096, 4096, 1)[..., 1].copy()
        photo24 = photo_like(4000, 6000, 4)
        photo24_image = Image.fromarray(photo24)
        inputs = {"grey4096": grey4096, "photo24": photo24}
        saved = {}
        for name, array in inputs.items():
            saved[name] = os.path.join(folder, name + ".npy")
            np.save(saved[name], array)
        close = np.mean(np.abs(bmpio.spectrum(grey4096, workers=-1).astype(int)
                               - scipy_spectrum(grey4096, -1).astype(int)) <= 1)
        print(f"scipy spectrum within 1 of bmpio.spectrum (4096²): {100 * close:.2f} % of bytes")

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
            ("spectrum grey 4096², workers=-1 / scipy pipeline, workers=-1",
             lambda: bmpio.spectrum(grey4096, workers=-1),
             lambda: scipy_spectrum(grey4096, -1)),
            ("palette 6000 × 4000 photo, one core / Pillow quantize(256, FASTOCTREE)",
             lambda: bmpio.palette(photo24),
             lambda: photo24_image.quantize(256, method=Image.Quantize.FASTOCTREE)),
            ("palette 6000 × 4000 photo, workers=-1 / workers=1",
             lambda: bmpio.palette(photo24, workers=-1),
             lambda: bmpio.palette(photo24)),
        ]
        targets = ["≤ 0.25", "≤ 0.60", "≤ 0.35", "≥ 5 (throughput)", "≤ 0.35", "≤ 0.30", "–"]
        if args.only:
            kept = [i for i, job in enumerate(jobs) if args.only in job[0]]
            jobs = [jobs[i] for i in kept]
            targets = [targets[i] for i in kept]
        times = run_jobs(jobs, args.rounds)
        pool.shutdown()

        peaks = {}
        if not args.no_memory:
            for case, (name, _) in MEMORY_CASES.items():
                out = subprocess.run([sys.executable, os.path.abspath(__file__), "--peak", case,
                                      saved[name]], check=True, capture_output=True, text=True)
                peaks[case] = float(out.stdout.split()[-1])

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
    if peaks:
        print()
        print("| call | peak rise (MiB) |")
        print("|---|---|")
        for case, rise in peaks.items():
            print(f"| {case} | {rise:.0f} |")


if __name__ == "__main__":
    main()
