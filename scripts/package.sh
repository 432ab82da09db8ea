#!/usr/bin/env bash
# Installs what is missing, builds the program and jetdb as the run command
# does (build/run), and makes the Debian package from that build:
# build/run/package/gearfront-db_VERSION_ARCH.deb.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
configure_and_build "$RUN_BUILD" "${RUN_CMAKE_OPTIONS[@]}"
rm -f -- "$RUN_BUILD"/package/*.deb
(cd "$RUN_BUILD" && cpack -G DEB -B "$RUN_BUILD/package" >/dev/null)
deb=("$RUN_BUILD"/package/*.deb)
echo "made ${deb[0]}"
echo "install it with:  sudo apt-get install ${deb[0]}"
