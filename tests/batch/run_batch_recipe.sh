#!/bin/sh
# Runs the batch recipes of the README, exactly as printed there, over a folder
# of generated images, and checks that every output appears.
#   run_batch_recipe.sh README BIN_DIR FIXTURE WORK_DIR
# Each recipe is the fenced block that follows a line "<!-- batch: NAME -->"
# in the README. The swatchgrid recipe runs again after the specplot one, so a
# recipe that picks up earlier outputs as inputs leaves extra files behind.
# Exits 77 (reported as skipped) while the programs cannot yet chart or
# transform a plain image, so the recipe itself cannot be judged.
set -u
readme=$1
bin_dir=$2
fixture=$3
work=$4

# The commands of the fenced block after the marker line for $1.
recipe() {
  awk -v marker="<!-- batch: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme"
}

fail() {
  echo "batch recipe: $*" >&2
  exit 1
}

PATH=$bin_dir:$PATH
export PATH

rm -rf "$work"
mkdir -p "$work/probe" || fail "cannot create $work"
"$fixture" make "$work/images" || fail "cannot write the input images"

# Are the programs far enough along to judge the recipes?
cp "$work/images/photo 1.bmp" "$work/probe/p.bmp"
(cd "$work/probe" && swatchgrid p.bmp; test $? -eq 255 && test -f "p Palette.bmp" &&
  specplot p.bmp && test -f "p Frequency.bmp")
if [ $? -ne 0 ]; then
  echo "batch recipe: swatchgrid or specplot does not work yet; skipped" >&2
  exit 77
fi

swatchgrid_recipe=$(recipe swatchgrid)
specplot_recipe=$(recipe specplot)
[ -n "$swatchgrid_recipe" ] || fail "no block after <!-- batch: swatchgrid --> in $readme"
[ -n "$specplot_recipe" ] || fail "no block after <!-- batch: specplot --> in $readme"

# One input is not a BMP: the recipes go on past it and xargs reports 123.
for name in swatchgrid specplot swatchgrid; do
  eval "commands=\$${name}_recipe"
  (cd "$work/images" && sh -c "$commands")
  status=$?
  [ $status -eq 123 ] || fail "the $name recipe exited $status, expected 123 (one input is no BMP)"
done

"$fixture" check "$work/images" || fail "the recipes left the folder other than expected"
rm -rf "$work"
