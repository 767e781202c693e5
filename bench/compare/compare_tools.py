"""Times the two programs against the tools a user would otherwise pick, in
interleaved rounds, and prints one table of medians of per-round ratios and
peak memory. Called by bench/compare-tools.sh, which builds what it needs.

    compare_tools.py BUILD_BIN ANCHOR INPUTS WORK ROUNDS
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1 << 20


def run(command, cwd, env):
    """Wall seconds and peak resident KiB of one whole process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss, process.returncode


def side(n):
    return 1 << (n - 1).bit_length()


def spectrum_bytes(width, height, channels):
    """The buffers specplot touches: the loaded picture, the canvas bytes, the sample array."""
    area = side(width) * side(height)
    picture = width * height * (1 if channels == 1 else 3)
    canvas = area * (1 if channels == 1 else 4)
    return picture + canvas + 8 * area


def palette_bytes(width, height):
    """The buffers swatchgrid touches: the picture, the census bitmap, the chart."""
    return 3 * width * height + (1 << 21) + 65536


def main():
    # Every run starts in work, so every path is made absolute first.
    bin_dir, anchor, inputs, work = (os.path.abspath(a) for a in sys.argv[1:5])
    rounds = sys.argv[5]
    rounds = int(rounds)
    os.makedirs(work, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    python = sys.executable
    convert = shutil.which("convert")
    env = dict(os.environ, OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1",
               OPENBLAS_NUM_THREADS="1")
    wisdom = os.path.join(work, "fftw.wisdom")

    def path(name):
        return os.path.join(inputs, name)

    specplot = os.path.join(bin_dir, "specplot")
    swatchgrid = os.path.join(bin_dir, "swatchgrid")
    out = os.path.join(work, "out.bmp")
    # (label, ours, theirs, bytes ours touches, target, goal)
    jobs = [
        ("specplot grey 4096² / stb+FFTW", [specplot, path("grey-4096.bmp")],
         [anchor, wisdom, path("grey-4096.bmp"), out], spectrum_bytes(4096, 4096, 1), 0.60, 0.50),
        ("specplot colour 2048² / stb+FFTW", [specplot, path("colour-2048.bmp")],
         [anchor, wisdom, path("colour-2048.bmp"), out], spectrum_bytes(2048, 2048, 3), 0.70, 0.60),
        ("specplot grey 1024² / stb+FFTW", [specplot, path("grey-1024.bmp")],
         [anchor, wisdom, path("grey-1024.bmp"), out], spectrum_bytes(1024, 1024, 1), 0.60, 0.50),
        ("specplot grey 4096² / numpy fft2", [specplot, path("grey-4096.bmp")],
         [python, os.path.join(here, "numpy_spectrum.py"), path("grey-4096.bmp"), out],
         spectrum_bytes(4096, 4096, 1), None, None),
        ("swatchgrid 6000 × 4000 photo / Pillow quantize(256, FASTOCTREE) + save",
         [swatchgrid, path("photo-6000x4000.bmp")],
         [python, os.path.join(here, "pillow_palette.py"), "quantize",
          path("photo-6000x4000.bmp"), out], palette_bytes(6000, 4000), 0.35, 0.25),
        ("swatchgrid 4096² with 200 colours / Pillow getcolors(256)",
         [swatchgrid, path("colours200-4096.bmp")],
         [python, os.path.join(here, "pillow_palette.py"), "getcolors",
          path("colours200-4096.bmp")], palette_bytes(4096, 4096), 0.30, 0.25),
    ]
    if convert:
        jobs.insert(4, ("specplot grey 4096² / ImageMagick -fft",
                        [specplot, path("grey-4096.bmp")],
                        [convert, path("grey-4096.bmp"), "-fft", "+delete", "-evaluate", "log",
                         "10000", out], spectrum_bytes(4096, 4096, 1), None, None))

    # FFTW_MEASURE plans for every canvas the anchor meets, made once.
    for n in (4096, 2048, 1024):
        subprocess.run([anchor, "--plan", wisdom, str(n), str(n)], check=True)

    results = {label: {"ours": [], "theirs": [], "ratio": [], "rss": []} for label, *_ in jobs}
    for round_index in range(rounds + 1):  # round 0 warms the caches and is not counted
        for label, ours, theirs, *_ in jobs:
            order = [("ours", ours), ("theirs", theirs)]
            if round_index % 2:
                order.reverse()
            times = {}
            for who, command in order:
                wall, rss, _ = run(command, work, env)
                times[who] = (wall, rss)
            if round_index == 0:
                continue
            record = results[label]
            record["ours"].append(times["ours"][0])
            record["theirs"].append(times["theirs"][0])
            record["ratio"].append(times["ours"][0] / times["theirs"][0])
            record["rss"].append(times["ours"][1])

    print(f"whole processes, single thread, {rounds} interleaved rounds after one warm-up; "
          "medians (ratio: median of per-round ratios)")
    print()
    print("| job | ours (s) | theirs (s) | ratio | target | goal | peak MiB | buffers MiB | peak / buffers |")
    print("|---|---|---|---|---|---|---|---|---|")
    for label, _, _, touched, target, goal in jobs:
        record = results[label]
        peak = statistics.median(record["rss"]) * 1024
        print(f"| {label} | {statistics.median(record['ours']):.3f} | "
              f"{statistics.median(record['theirs']):.3f} | {statistics.median(record['ratio']):.2f} | "
              f"{'≤ %.2f' % target if target else ''} | {'≤ %.2f' % goal if goal else ''} | "
              f"{peak / MIB:.1f} | {touched / MIB:.1f} | {peak / touched:.2f} |")


if __name__ == "__main__":
    main()
