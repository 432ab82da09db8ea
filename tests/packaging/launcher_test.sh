#!/usr/bin/env bash
# The launcher's behaviour, with a temporary HOME and stand-ins for the
# program and for jetdb: where it starts the program, what it makes, what it
# says. Usage: launcher_test.sh PATH_TO_LAUNCHER
set -u

launcher_source="$(readlink -f -- "$1")"
scratch_root="$(mktemp -d "${TMPDIR:-/tmp}/gearfront launcher test.XXXXXX")"
trap 'rm -rf -- "$scratch_root"' EXIT

failures=0
fail() {
  printf 'FAIL [%s]: %s\n' "$case_name" "$*" >&2
  failures=$((failures + 1))
}

# A fresh world for one case: a HOME, an install folder with the launcher and
# a stand-in program that notes where it was started and exits with 42.
new_case() {
  case_name="$1"
  world="$scratch_root/$case_name"
  home="$world/home dir"
  bin="$world/bin"
  log="$world/program.log"
  jetdb_log="$world/jetdb.log"
  mkdir -p -- "$home" "$bin"
  cp -- "$launcher_source" "$bin/gearfront"
  write_program "$bin/gearfront-db"
}

write_program() {
  cat >"$1" <<STANDIN
#!/usr/bin/env bash
printf '%s|%s\n' "\$PWD" "\$#" >>$(printf '%q' "$log")
exit 42
STANDIN
  chmod +x -- "$1"
}

# jetdb stand-ins: MODE "supports" makes the file, "old" knows no create,
# "fails" leaves half a file behind and reports an error.
write_jetdb() {
  local mode="$1"
  cat >"$bin/jetdb" <<STANDIN
#!/usr/bin/env bash
printf '%s|%s\n' "\$PWD" "\$*" >>$(printf '%q' "$jetdb_log")
mode=$mode
if [ "\$1" != create ] || [ "\$mode" = old ]; then
  echo "jetdb: unknown command: \$1" >&2; exit 2
fi
if [ "\${2:-}" = --help ]; then
  echo "usage: jetdb create FILE [--jet3|--jet4] [--cards [--sample]]"; exit 0
fi
if [ "\$mode" = fails ]; then
  printf 'half' >"\$2"; echo "jetdb: \$2: disk full" >&2; exit 3
fi
printf 'sample database' >"\$2"
STANDIN
  chmod +x -- "$bin/jetdb"
}

# run_launcher [VAR=value ...]: runs the launcher with a clean environment.
run_launcher() {
  set +e
  env -i PATH="/usr/bin:/bin" HOME="$home" "$@" bash "$bin/gearfront" >"$world/out" 2>"$world/err"
  status=$?
  set -e
  stderr="$(cat -- "$world/err")"
}

expect_started_in_cards() {
  [ "$status" -eq 42 ] || fail "exit status $status, expected the program's 42"
  [ "$(cat -- "$log" 2>/dev/null)" = "$home/Gearfront|0" ] ||
    fail "program not started once in ~/Gearfront with no arguments: $(cat -- "$log" 2>/dev/null)"
}

expect_said() {
  [[ "$stderr" == *"$1"* ]] || fail "did not say \"$1\"; said: $stderr"
}

expect_no_leftovers() {
  local extra
  extra="$(find "$home/Gearfront" -mindepth 1 ! -name 1.mdb ! -name notes.txt)"
  [ -z "$extra" ] || fail "left files behind: $extra"
}

set -e

new_case missing-folder
run_launcher DISPLAY=:99
expect_started_in_cards
[ -d "$home/Gearfront" ] || fail "~/Gearfront not made"
[ ! -e "$home/Gearfront/1.mdb" ] || fail "1.mdb appeared from nowhere"
expect_said "made the folder $home/Gearfront"
expect_said "no card database yet"
expect_said "$home/Gearfront/1.mdb"

new_case missing-database
mkdir -p -- "$home/Gearfront"
echo keep >"$home/Gearfront/notes.txt"
run_launcher WAYLAND_DISPLAY=wayland-0
expect_started_in_cards
expect_said "no card database yet"
[[ "$stderr" != *"made the folder"* ]] || fail "claimed to make a folder that was there"
[ "$(cat -- "$home/Gearfront/notes.txt")" = keep ] || fail "touched another file"

new_case database-present
mkdir -p -- "$home/Gearfront"
printf 'players cards' >"$home/Gearfront/1.mdb"
write_jetdb supports
run_launcher DISPLAY=:0
expect_started_in_cards
[ -z "$stderr" ] || fail "said something with a database present: $stderr"
[ "$(cat -- "$home/Gearfront/1.mdb")" = "players cards" ] || fail "1.mdb changed"
[ ! -e "$jetdb_log" ] || fail "jetdb called with a database present"

# No display: DISPLAY and WAYLAND_DISPLAY unset. The program is not started,
# and nothing is made.
for platform in "" xcb wayland; do
  new_case "no-display-$platform"
  if [ -n "$platform" ]; then run_launcher QT_QPA_PLATFORM="$platform"; else run_launcher; fi
  [ "$status" -ne 0 ] && [ "$status" -ne 42 ] || fail "exit status $status without a display"
  [ ! -e "$log" ] || fail "program started without a display"
  [ ! -e "$home/Gearfront" ] || fail "made ~/Gearfront without a display"
  expect_said "no display"
  expect_said "xvfb-run -a "
done

# A platform that needs no display server, chosen on purpose, is let through.
new_case offscreen
run_launcher QT_QPA_PLATFORM=offscreen
expect_started_in_cards

new_case sample-made
write_jetdb supports
run_launcher DISPLAY=:1
expect_started_in_cards
[ "$(cat -- "$home/Gearfront/1.mdb" 2>/dev/null)" = "sample database" ] || fail "no sample 1.mdb"
expect_said "no card database yet"
expect_said "jetdb create 1.mdb --cards --sample"
expect_said "made a sample card database in $home/Gearfront/1.mdb"
grep -q -- "^$home/Gearfront|create .* --cards --sample$" "$jetdb_log" ||
  fail "jetdb not asked for a card database with samples in ~/Gearfront: $(cat -- "$jetdb_log")"
expect_no_leftovers

new_case jetdb-without-create
write_jetdb old
run_launcher DISPLAY=:1
expect_started_in_cards
[ ! -e "$home/Gearfront/1.mdb" ] || fail "1.mdb made by a jetdb that cannot create"
expect_said "no card database yet"
[[ "$stderr" != *"making a sample"* ]] || fail "offered a sample it cannot make"
[[ "$stderr" != *"unknown command"* ]] || fail "showed jetdb's probe error: $stderr"

new_case sample-fails
write_jetdb fails
run_launcher DISPLAY=:1
expect_started_in_cards
[ ! -e "$home/Gearfront/1.mdb" ] || fail "a half-made 1.mdb was left for the program"
expect_said "disk full"
expect_said "could not make a sample card database"
expect_no_leftovers

new_case folder-is-a-file
printf 'not a folder' >"$home/Gearfront"
run_launcher DISPLAY=:1
[ "$status" -eq 1 ] || fail "exit status $status with ~/Gearfront a file"
[ ! -e "$log" ] || fail "program started without its folder"
expect_said "$home/Gearfront is not a folder"

new_case program-missing
rm -f -- "$bin/gearfront-db"
run_launcher DISPLAY=:1
[ "$status" -eq 1 ] || fail "exit status $status without the program"
expect_said "cannot find the program gearfront-db"

# Run from a clone: the program is in build/bin, the launcher in packaging/.
new_case clone
mkdir -p -- "$world/clone/packaging" "$world/clone/build/bin"
mv -- "$bin/gearfront" "$world/clone/packaging/gearfront.sh"
mv -- "$bin/gearfront-db" "$world/clone/build/bin/gearfront-db"
ln -s -- "$world/clone/packaging/gearfront.sh" "$bin/gearfront"  # and reached through a link
run_launcher DISPLAY=:1
expect_started_in_cards

# A clone where both commands have built: the run command's build is the one
# started, as run.sh has just made it.
new_case clone-both-builds
mkdir -p -- "$world/clone/packaging" "$world/clone/build/bin" "$world/clone/build/run/bin"
mv -- "$bin/gearfront" "$world/clone/packaging/gearfront.sh"
printf '#!/bin/sh\nexit 7\n' >"$world/clone/build/bin/gearfront-db"
chmod +x -- "$world/clone/build/bin/gearfront-db"
mv -- "$bin/gearfront-db" "$world/clone/build/run/bin/gearfront-db"
bin="$world/clone/packaging"
cp -- "$bin/gearfront.sh" "$bin/gearfront"
run_launcher DISPLAY=:1
expect_started_in_cards

if [ "$failures" -ne 0 ]; then
  echo "$failures launcher check(s) failed" >&2
  exit 1
fi
echo "launcher: all cases passed"
