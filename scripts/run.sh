#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on a sample database.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}"
configure_and_build "$BUILD"

if [ -x "$ROOT/app/gearfront-db.sh" ]; then
  exec "$ROOT/app/gearfront-db.sh"
fi
# Until the program window exists: the engine's tool on a real Access file.
FIXTURE="$ROOT/../shared/fixtures/access/testV2000.mdb"
"$BUILD/bin/jetdb" tables "$FIXTURE"
exec "$BUILD/bin/jetdb" export "$FIXTURE" Table1
