#!/usr/bin/env bash
# Runs the libFuzzer harnesses of the fuzz preset from the seed corpus.
#
#   fuzz/run.sh SECONDS [WORKERS] [TARGET...]
#
# Each target (default: all eight) fuzzes for SECONDS with WORKERS processes
# (default 1; more use libFuzzer's fork mode), with the dictionary, starting
# from the generated seed corpus and the kept crashers. The growing corpus
# stays in build-fuzz/fuzz/grown/TARGET between runs; anything that crashes is
# written to build-fuzz/fuzz/findings/TARGET/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [WORKERS] [TARGET...]}
workers=${2:-1}
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(probe load_rgb load_grey load_image swatchgrid specplot bmpcheck repair)
fi

build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

status=0
for name in "${targets[@]}"; do
  bin=$build/bin/fuzz_$name
  work=$build/fuzz/grown/$name
  findings=$build/fuzz/findings/$name
  mkdir -p "$work" "$findings"
  cp -n "$build"/fuzz/corpus/*.bmp "$work"/ 2>/dev/null || true
  find fuzz/crashers -type f ! -name '.*' -exec cp -n {} "$work"/ \; 2>/dev/null || true
  log=$build/fuzz/$name.log
  mode=()
  if [ "$workers" -gt 1 ]; then mode=(-fork="$workers"); fi
  echo "fuzz_$name: ${seconds}s, $workers worker(s)"
  if "$bin" "${mode[@]}" -max_total_time="$seconds" -dict=fuzz/bmp.dict \
       -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
    # Executions: the final statistics of one process, or fork mode's last
    # progress line.
    grep -E '^(stat::number_of_executed_units|#[0-9]+:)' "$log" | tail -1 || true
  else
    echo "fuzz_$name FAILED; see $log and $findings/"
    tail -40 "$log"
    status=1
  fi
done
exit $status
