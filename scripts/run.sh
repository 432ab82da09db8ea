#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on a sample database.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}"
configure_and_build "$BUILD"

# The launcher starts the program in ~/Gearfront, making a sample 1.mdb there
# with jetdb when there is none yet (and saying so).
if [ ! -x "$BUILD/bin/gearfront-db" ]; then
  echo "run.sh: the build made no program at $BUILD/bin/gearfront-db; is Qt 6 installed?" >&2
  exit 1
fi
exec "$ROOT/packaging/gearfront.sh"
