#!/usr/bin/env bash
# Makes the Debian package from a build with cpack and checks it as a user's
# machine would take it: its name and control fields, the files it installs
# (unpacked into a scratch root), the desktop entry and metainfo as the
# validators see them, lintian's verdict, and the installed jetdb at work on a
# sample database and on a real Access file.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION ACCESS_FILE
set -eu

build="$1"
source_dir="$2"
version="$3"
access_file="$4"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/gearfront package test.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT
app_id=org.gearfront.GearfrontDb

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat -- "$scratch/cpack.log" >&2
  echo "FAIL: cpack made no package" >&2
  exit 1
fi
deb="$scratch/out/gearfront-db_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename -- "$deb"); cpack made: $(ls -- "$scratch/out")" >&2
  exit 1
fi

# Control fields: the libraries come from the binaries (the Qt 6 runtime
# libraries, never a -dev package), the fonts from the rules.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = gearfront-db ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends="$(field Depends)"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6 fonts-liberation; do
  [[ ", $depends" == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a -dev package: $depends"

# The files, unpacked as dpkg would put them.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/gearfront
  usr/bin/gearfront-db
  usr/bin/jetdb
  "usr/share/applications/$app_id.desktop"
  usr/share/doc/gearfront-db/changelog.gz
  usr/share/doc/gearfront-db/copyright
  usr/share/man/man1/gearfront-db.1.gz
  usr/share/man/man1/gearfront.1.gz
  usr/share/man/man1/jetdb.1.gz
  "usr/share/metainfo/$app_id.metainfo.xml"
)
for size in 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
if [ -f "$source_dir/tools/jetdb/jetdb.bash-completion" ]; then
  expected+=(usr/share/bash-completion/completions/jetdb)
fi
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) \
  >"$scratch/files.diff"; then
  fail "the package's files differ from the expected list (- expected, + packaged):"
  cat -- "$scratch/files.diff" >&2
fi
for program in gearfront gearfront-db jetdb; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not a program"
done
[ "$(readlink -- "$root/usr/share/man/man1/gearfront-db.1.gz")" = gearfront.1.gz ] ||
  fail "gearfront-db's manual page is not the launcher's"
zcat -- "$root/usr/share/doc/gearfront-db/changelog.gz" | head -n1 | grep -q "^gearfront-db ($version) " ||
  fail "the changelog's latest entry is not for $version"
if ldd "$root/usr/bin/gearfront-db" | grep -q "not found"; then
  fail "the program needs libraries this machine lacks: $(ldd "$root/usr/bin/gearfront-db" | grep "not found")"
fi

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "installed desktop entry invalid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
  { cat -- "$scratch/appstream.log" >&2; fail "installed metainfo invalid"; }

# lintian: no error, and no warning but those accepted here, each with why.
accepted_warnings=(
)
suppress=()
[ ${#accepted_warnings[@]} -eq 0 ] || suppress=(--suppress-tags "$(IFS=,; echo "${accepted_warnings[*]}")")
if ! lintian --fail-on error,warning "${suppress[@]}" "$deb" >"$scratch/lintian.log" 2>&1; then
  cat -- "$scratch/lintian.log" >&2
  fail "lintian"
fi

# The installed jetdb, with nothing of the build around it.
jetdb="$root/usr/bin/jetdb"
work="$scratch/work"
mkdir -- "$work"
"$jetdb" --help | grep -q "^Usage: jetdb COMMAND" || fail "installed jetdb --help"
[ "$("$jetdb" --version)" = "jetdb $version" ] || fail "installed jetdb --version: $("$jetdb" --version)"
if "$jetdb" create "$work/sample.mdb" --cards --sample; then
  tables="$("$jetdb" tables "$work/sample.mdb")" || fail "installed jetdb tables on the sample"
  grep -qx VorrsOrsk <<<"$tables" || fail "the sample lacks VorrsOrsk: $tables"
  [ "$("$jetdb" export "$work/sample.mdb" VorrsOrsk | wc -l)" -gt 0 ] || fail "the sample's VorrsOrsk is empty"
  "$jetdb" check "$work/sample.mdb" >/dev/null || fail "installed jetdb check finds faults in its sample"
else
  fail "installed jetdb create"
fi
first_table="$("$jetdb" tables "$access_file" | head -n1)"
if [ -z "$first_table" ]; then
  fail "installed jetdb lists no table of $access_file"
elif [ "$("$jetdb" export "$access_file" "$first_table" | wc -l)" -eq 0 ]; then
  fail "installed jetdb exports no row of $first_table in $access_file"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package $(basename -- "$deb"): all checks passed"
