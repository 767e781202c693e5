#!/usr/bin/env bash
# Times swatchgrid and specplot against the tools a user would otherwise
# pick, whole processes in one interleaved run, and prints the table of
# ratios and peak memory; then fft_2d against FFTW's measured plans.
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
cmake --build build-bench -j 8 --target swatchgrid specplot bench_fft >/dev/null
work=build-bench/compare
mkdir -p "$work"
g++ -O2 -std=c++20 -o "$work/anchor_spectrum" bench/compare/anchor_spectrum.cpp -lfftw3f
/usr/bin/python3 bench/compare/make_inputs.py "$work/inputs"
PATH=/usr/bin:$PATH /usr/bin/python3 bench/compare/compare_tools.py \
  build-bench/bin "$work/anchor_spectrum" "$work/inputs" "$work/runs" "$rounds"

echo
echo "fft_2d / FFTW_MEASURE execution (bench_fft, minimum of 5 repetitions):"
build-bench/bin/bench_fft --benchmark_filter='Fftw|fftw|Ratio|ratio' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null || true
