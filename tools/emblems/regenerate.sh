#!/usr/bin/env bash
# Redraws the committed artwork: the house emblems, the program icon and the
# desktop icons. Usage: tools/emblems/regenerate.sh [BUILD_DIR]  (default: build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
artwork="$build/bin/gf-artwork"
if [ ! -x "$artwork" ]; then
  echo "regenerate.sh: $artwork is not built; build the target gf-artwork first" >&2
  exit 1
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$root/assets/emblems" "$root/assets/icons" "$root/packaging/icons"
"$artwork" emblems "$root/assets/emblems"
"$artwork" icon-images "$scratch"
# 32x32 in 2 colours, 32x32 in 16 colours, 16x16 in 16 colours.
icotool --create --output="$root/assets/icons/gearfront.ico" \
  --bit-depth=1 "$scratch/icon-32-2.png" \
  --bit-depth=4 "$scratch/icon-32-16.png" \
  --bit-depth=4 "$scratch/icon-16-16.png"
"$artwork" desktop-icons "$root/packaging/icons"
