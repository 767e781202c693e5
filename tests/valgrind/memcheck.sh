#!/usr/bin/env bash
# Runs both programs under valgrind's memcheck on generated inputs and on
# every kind of failure path, and checks each exit status. Any memory error,
# or any block definitely or indirectly lost, fails the run.
#
#   memcheck.sh VALGRIND SWATCHGRID SPECPLOT SAMPLEGEN
#
# Exits 77 (the test's skip status) when valgrind cannot even run `true`: a
# valgrind that fails to start would otherwise show as every program failing.
set -uo pipefail
valgrind=$1 swatchgrid=$2 specplot=$3 samplegen=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

true_program=$(type -P true) || true_program=/bin/true
if ! "$valgrind" --quiet --error-exitcode=99 "$true_program" >"$work/probe.log" 2>&1; then
  echo "memcheck skipped: valgrind cannot run $true_program:"
  cat "$work/probe.log"
  exit 77
fi
"$samplegen" "$work/samples" || exit 1
cd "$work"

# Writes bytes (printf escapes) at an offset of a file, in place.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# Inputs for the failure paths.
printf 'not a picture\n' > text.bmp
head -c 40 samples/rgb24_3x5.bmp > cut_header.bmp
cp samples/rgb24_3x5.bmp zero_width.bmp            # width 0, size fields 0
poke zero_width.bmp 2 '\0\0\0\0'
poke zero_width.bmp 18 '\0\0\0\0'
poke zero_width.bmp 34 '\0\0\0\0'
cp samples/rgb24_3x5.bmp top_down.bmp              # height -5, size fields 0
poke top_down.bmp 2 '\0\0\0\0'
poke top_down.bmp 22 '\373\377\377\377'
poke top_down.bmp 34 '\0\0\0\0'
cp samples/rgb24_3x5.bmp blocked.bmp               # the output name is a folder
mkdir "blocked Palette.bmp" "blocked Frequency.bmp"
cp samples/colour_8bit_61x37.bmp truncated.bmp     # ends inside its pixels
truncate -s 2000 truncated.bmp

failures=0
runs=0
# check PROGRAM WANTED_STATUS ARGS...
check() {
  local program=$1 want=$2
  shift 2
  local log="$work/valgrind.log"
  "$valgrind" --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$log" "$program" "$@"
  local got=$?
  runs=$((runs + 1))
  if [ "$got" != "$want" ]; then
    failures=$((failures + 1))
    echo "FAIL: $(basename "$program") $*: status $got, want $want"
    cat "$log"
  fi
}

for program in "$swatchgrid" "$specplot"; do
  check "$program" 1
  check "$program" 1 a.bmp b.bmp
  check "$program" 2 missing.bmp
  check "$program" 2 text.bmp
  check "$program" 2 cut_header.bmp
  check "$program" 3 zero_width.bmp
  check "$program" 3 top_down.bmp
  check "$program" 4 blocked.bmp
done

# Every layout through both programs: swatchgrid ends with -1 (255),
# specplot with 0.
for sample in rgb24_3x5 rgb24_97x61 colour_8bit_61x37 ramp_8bit_64x48 grey16_8x8 \
              rgb32_33x20 bw_1bit_33x17 colour_2bit_19x7 grey_4bit_45x31 rle4_45x21 \
              rle8_delta_16x8; do
  check "$swatchgrid" 255 "samples/$sample.bmp"
  check "$specplot" 0 "samples/$sample.bmp"
done
check "$swatchgrid" 255 truncated.bmp
check "$specplot" 0 truncated.bmp

echo "memcheck: $((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
