#!/usr/bin/env bash
# Builds and runs the benchmarks, printing each one's ratio to its peer.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
install_node
configure_and_build "$BUILD"
for b in "$BUILD"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] && "$b"
done
