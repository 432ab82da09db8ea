#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the main build, the
# engine under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing
# run and the formatting check.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
install_node
export QT_QPA_PLATFORM=offscreen

failed=0
step() { echo; echo "== $*"; }

step "main build and tests"
configure_and_build "$BUILD"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS") || failed=1

step "engine, forms layer, shell and editor tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build "$BUILD/sanitize" -DGF_SANITIZE=ON -DGF_WERROR=OFF -DGF_GUI=ON -DGF_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# The packaging and whole-program tests check what the main build ships and
# run above; the GUI tests run offscreen (exported above).
(cd "$BUILD/sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$JOBS" -LE "packaging|e2e") || failed=1

if [ -x "$ROOT/scripts/fuzz.sh" ]; then
  step "fuzzing"
  "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" || failed=1
fi

step "formatting"
if git -C "$ROOT" ls-files '*.cc' '*.h' | (cd "$ROOT" && xargs -r clang-format --dry-run --Werror); then
  echo "formatting clean"
else
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "FAILED: see the output above"
  exit 1
fi
echo "all test steps passed"
