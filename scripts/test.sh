#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a normal build (build/) and an ASan+UBSan build (build-asan/), both with
# warnings as errors. One Xvfb server serves every test of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 4)

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
prepare_session

run_suite() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DVORLUNE_WERROR=ON "$@"
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest -j "$JOBS" --output-on-failure --timeout 300)
}

echo "=== normal build ==="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== ASan+UBSan build ==="
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVORLUNE_SANITIZE=ON -DVORLUNE_BENCHMARKS=OFF
echo "=== all tests passed ==="
