#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on a sample database.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}"
configure_and_build "$BUILD"

if [ -x "$BUILD/bin/gearfront-db" ]; then
  exec "$ROOT/packaging/gearfront.sh"
fi
# Until the program window exists: the engine's tool on a real Access file.
FIXTURE="$ROOT/../shared/fixtures/access/testV2000.mdb"
"$BUILD/bin/jetdb" tables "$FIXTURE"
exec "$BUILD/bin/jetdb" export "$FIXTURE" Table1
