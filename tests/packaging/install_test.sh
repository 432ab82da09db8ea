#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop
# integration as a desktop would find it: launcher beside the programs, the
# desktop entry, the metainfo and the icons it names.
# Usage: install_test.sh BUILD_DIR EXPECTED_PROGRAMS...
set -euo pipefail

build="$1"
shift
root="$(mktemp -d "${TMPDIR:-/tmp}/gearfront install test.XXXXXX")"
trap 'rm -rf -- "$root"' EXIT
prefix="$root/usr"
app_id=org.gearfront.GearfrontDb

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Width x height from a PNG's header chunk (two big-endian words at byte 16).
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 -- "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

for program in gearfront "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed as a program"
done
for size in 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}px icon"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "the ${size}px icon is $(png_size "$icon")"
  fi
done
desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "installed desktop entry invalid"
grep -qx "Exec=gearfront" "$desktop" || fail "desktop entry does not start the launcher"
grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry names another icon"
# The whole tree: the metainfo and the desktop entry it names as launchable.
appstreamcli validate-tree --no-net "$root" || fail "appstream tree validation"

[ "$failures" -eq 0 ] || exit 1
echo "install: all checks passed"
