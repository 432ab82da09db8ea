#!/usr/bin/env bash
# Installs what is missing, builds the program and jetdb (no tests, no
# benchmarks: they need the test command's packages) in build/run, and starts
# the program on a sample database.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}"
configure_and_build "$RUN_BUILD" "${RUN_CMAKE_OPTIONS[@]}"

# The launcher starts the program in ~/Gearfront, making a sample 1.mdb there
# with jetdb when there is none yet (and saying so). From a clone it runs the
# program in build/run/bin.
if [ ! -x "$RUN_BUILD/bin/gearfront-db" ]; then
  echo "run.sh: the build made no program at $RUN_BUILD/bin/gearfront-db; is Qt 6 installed?" >&2
  exit 1
fi
exec "$ROOT/packaging/gearfront.sh"
