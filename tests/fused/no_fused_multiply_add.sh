#!/bin/sh
# Fails when any of the given objects, archives or programs contains a fused
# multiply-add instruction (FMA3 or FMA4, any width). The transform and the
# display mapping round every product and every sum on its own; a fused
# instruction rounds once and changes output bits. Exits 77 (skipped) when
# objdump is missing.
command -v objdump >/dev/null 2>&1 || { echo "objdump not found: not checked"; exit 77; }
status=0
for file in "$@"; do
  if ! listing=$(objdump -d --no-show-raw-insn "$file" 2>&1); then
    echo "objdump failed on $file: $listing"
    exit 1
  fi
  found=$(printf '%s\n' "$listing" | grep -E '[[:space:]]v?f(n)?m(add|sub|addsub|subadd)[0-9a-z]*[[:space:]]' | head -5)
  if [ -n "$found" ]; then
    echo "fused multiply-add in $file:"
    printf '%s\n' "$found"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no fused multiply-add in $# files"
exit "$status"
