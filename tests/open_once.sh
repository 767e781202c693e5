#!/bin/sh
# Each program opens its input exactly once per run: the probe, the size
# checks and the load all read that one handle. Counted with strace; skipped
# (77) where strace is missing or cannot trace here.
#   open_once.sh SAMPLEGEN SWATCHGRID SPECPLOT BMPCHECK WORKDIR
set -eu
samplegen=$1 swatchgrid=$2 specplot=$3 bmpcheck=$4 work=$5
command -v strace >/dev/null 2>&1 || { echo "strace not found"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
strace -f -qq -o trace.log true 2>/dev/null || { echo "strace cannot trace here"; exit 77; }
"$samplegen" --bundled input.bmp >/dev/null
status=0
for run in "$swatchgrid input.bmp" "$specplot input.bmp" "$bmpcheck input.bmp" \
           "$bmpcheck --json input.bmp"; do
  # shellcheck disable=SC2086
  strace -f -qq -e trace=open,openat,openat2,creat -o trace.log $run >/dev/null || true
  opens=$(grep -c '"input\.bmp"' trace.log || true)
  if [ "$opens" != 1 ]; then
    echo "FAIL: '$run' opened its input $opens times:"
    grep 'input\.bmp' trace.log || true
    status=1
  else
    echo "ok: '$run' opened its input once"
  fi
done
exit $status
