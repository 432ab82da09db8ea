#!/usr/bin/env bash
# Fuzzes the engine for SECONDS (default 60), split between its two libFuzzer
# targets (opening and reading; the integrity check and writes): builds them
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, seeds them with the shared real Access files and runs each in
# turn. Exits non-zero when an input crashes the engine, hangs it or makes it
# allocate without bound, and prints where that input was saved.
set -euo pipefail
source "$(dirname "$0")/common.sh"

DURATION="${1:-60}"
FUZZ_BUILD="${GF_FUZZ_BUILD:-$BUILD/fuzz}"
TARGETS=(jet_open_read_fuzzer jet_write_check_fuzzer)
FIXTURES="$ROOT/../shared/fixtures/access"
# Inputs are kept to the size of the smaller fixtures; larger ones are cut.
MAX_LEN=327680

install_packages clang libclang-rt-14-dev cmake ninja-build libgtest-dev libgmock-dev
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DGF_FUZZ=ON -DGF_GUI=OFF -DGF_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target "${TARGETS[@]}"

# The seeds are made afresh from the fixtures; the corpus the reading fuzzer
# grows from them is kept between runs.
SEEDS="$FUZZ_BUILD/seeds"
ARTIFACTS="$FUZZ_BUILD/artifacts"
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$ARTIFACTS"
for f in "$FIXTURES"/*.mdb; do
  head -c "$MAX_LEN" "$f" > "$SEEDS/$(basename "$f")"
done

before="$(mktemp)"
trap 'rm -f "$before"' EXIT
ls -1 "$ARTIFACTS" > "$before"

# Each target has its share of the time (at least a second).
SHARE=$(( DURATION / ${#TARGETS[@]} > 0 ? DURATION / ${#TARGETS[@]} : 1 ))
status=0
for target in "${TARGETS[@]}"; do
  corpus="$FUZZ_BUILD/corpus"
  if [ "$target" != jet_open_read_fuzzer ]; then
    # The write target's inputs are whole files, each taking a good part of a
    # second, and libFuzzer runs its whole corpus before its time starts: it
    # starts afresh from the seeds, so that the run stays as short as asked.
    corpus="$FUZZ_BUILD/corpus-$target"
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus"
  echo "fuzzing with $target for $SHARE seconds"
  "$FUZZ_BUILD/fuzz/$target" "$corpus" "$SEEDS" \
    -max_total_time="$SHARE" -max_len="$MAX_LEN" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -artifact_prefix="$ARTIFACTS/$target-" -print_final_stats=1 || status=$?
done

# A slow unit that stayed within the timeout is no fault: a busy machine
# makes some. Crashes, timeouts and outsized allocations are.
new_artifacts="$(ls -1 "$ARTIFACTS" | grep -vxF -f "$before" | grep -v -- '-slow-unit-' || true)"
if [ "$status" -ne 0 ] || [ -n "$new_artifacts" ]; then
  echo "FUZZING FOUND A FAULT (status $status). Inputs that show it:"
  for a in $new_artifacts; do
    echo "  $ARTIFACTS/$a"
    echo "  reproduce: $FUZZ_BUILD/fuzz/${a%%-*} $ARTIFACTS/$a"
  done
  exit 1
fi
echo "fuzzing: no fault in $DURATION seconds"
