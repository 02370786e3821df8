#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a normal build (build/) and an ASan+UBSan build (build-asan/), both with
# warnings as errors. Each suite runs under one Xvfb server of its own, of
# two different sizes, so that no test can rest on the size of the screen.
# The normal build also builds the benchmarks and starts each one for a
# single short round.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 4)

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
prepare_session

run_suite() {
  local dir=$1 screen=$2; shift 2
  cmake -S "$ROOT" -B "$dir" -DVORLUNE_WERROR=ON "$@"
  cmake --build "$dir" -j "$JOBS"
  start_xvfb "$screen"
  (cd "$dir" && ctest -j "$JOBS" --output-on-failure --timeout 300)
  if [ -d "$dir/bench" ]; then
    echo "=== benchmarks, one short round each ==="
    VORLUNE_BENCH_SMOKE=1 bash scripts/run-benchmarks.sh "$dir/bench" "" -- --benchmark_min_time=0.001
  fi
  stop_xvfb
}

echo "=== normal build ==="
run_suite build 1280x1024x24 -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== ASan+UBSan build ==="
run_suite build-asan 1024x768x24 -DCMAKE_BUILD_TYPE=Debug -DVORLUNE_SANITIZE=ON -DVORLUNE_BENCHMARKS=OFF
echo "=== all tests passed ==="
