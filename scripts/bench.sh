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
# The read side on card tables of 10, 100,000 and 1,000,000 cards made with
# jetdb import, with the ratios from the smallest to the largest.
python3 "$ROOT/bench/card_table_bench.py" --build "$BUILD"
