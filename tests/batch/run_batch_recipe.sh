#!/bin/sh
# Runs the batch recipes of a page (docs/programs.md), exactly as printed there, over a folder
# of generated images, and checks that every output appears.
#   run_batch_recipe.sh PAGE BIN_DIR FIXTURE WORK_DIR
# Each recipe is the fenced block that follows a line "<!-- batch: NAME -->"
# in the page. The swatchgrid recipe runs again after the specplot one, so a
# recipe that picks up earlier outputs as inputs leaves extra files behind.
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
"$fixture" make "$work/images" || fail "cannot write the input images"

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
