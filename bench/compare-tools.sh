#!/usr/bin/env bash
# Times swatchgrid and specplot against the tools a user would otherwise
# pick, whole processes in one interleaved run, and prints the table of
# ratios and peak memory; then fft_2d against FFTW's measured plans, and
# bmpfix on a 32-bit V5 file against ImageMagick.
#
#   bench/compare-tools.sh [ROUNDS]        (default 5)
#
# Needs Debian's libfftw3-dev, libstb-dev, python3-numpy, python3-pil and
# imagemagick (installed when missing and run as root) and the benchmark
# build's dependencies (libbenchmark-dev). Inputs and outputs live in
# build-bench/compare/.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

need=()
[ -f /usr/include/fftw3.h ] || need+=(libfftw3-dev)
[ -f /usr/include/stb/stb_image.h ] || need+=(libstb-dev)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
convert -version 2>/dev/null | grep -q '^Version: ImageMagick' || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}" >/dev/null
  else
    echo "missing Debian packages: ${need[*]}" >&2
    exit 1
  fi
fi

cmake --preset bench >/dev/null
cmake --build build-bench -j 8 --target swatchgrid specplot bmpfix bench_fft bench_specplot >/dev/null
work=build-bench/compare
mkdir -p "$work"
g++ -O2 -std=c++20 -o "$work/anchor_spectrum" bench/compare/anchor_spectrum.cpp -lfftw3f
/usr/bin/python3 bench/compare/make_inputs.py "$work/inputs"
PATH=/usr/bin:$PATH /usr/bin/python3 bench/compare/compare_tools.py \
  build-bench/bin "$work/anchor_spectrum" "$work/inputs" "$work/runs" "$rounds"

echo
echo "fft_2d / FFTW_MEASURE execution (bench_fft, 5 repetitions; quote the median):"
build-bench/bin/bench_fft --benchmark_filter='Fftw|fftw|Ratio|ratio' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null || true

# Where the time of a grey 4096 x 4096 run goes, step by step: the stb+FFTW
# pipeline as processes of their own, specplot's steps inside one process
# with its buffers requested afresh in every run.
echo
echo "Steps of a grey 4096² run, milliseconds, medians of 5 runs:"
for _ in 1 2 3 4 5; do
  ANCHOR_STAGES=1 "$work/anchor_spectrum" "$work/runs/fftw.wisdom" \
    "$work/inputs/grey-4096.bmp" "$work/runs/stages.bmp" 2>&1 >/dev/null
done | /usr/bin/python3 -c '
import collections, statistics, sys
steps = collections.OrderedDict()
for line in sys.stdin:
    name, ms = line.split()
    steps.setdefault(name, []).append(float(ms))
print("stb+FFTW:", ", ".join("%s %.0f" % (k, statistics.median(v)) for k, v in steps.items()))'
build-bench/bin/bench_specplot --benchmark_filter='^stages/' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  /usr/bin/python3 -c '
import csv, sys
order = ["probe_plans_buffers", "load", "pad", "samples_checkerboard", "fft_2d", "display", "write"]
rows = list(csv.reader(sys.stdin))
head = next(i for i, r in enumerate(rows) if r and r[0] == "name")
for r in rows[head + 1:]:
    if r and r[0].endswith("_median"):
        cells = dict(zip(rows[head], r))
        print("specplot:", ", ".join("%s %.0f" % (n, float(cells[n + "_ms"])) for n in order))'

# bmpfix on a 32-bit V5 file against ImageMagick's conversion of it.
echo
/usr/bin/python3 bench/compare/bmpfix_vs_convert.py build-bench/bin/bmpfix "$work/bmpfix" "$rounds"
