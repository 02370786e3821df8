#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each one under one Xvfb server.
# Every benchmark prints its own ratio against a baseline measured in the same run.
# Usage: bash scripts/bench.sh [name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 4)

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
prepare_session --bench
start_xvfb

cmake -S "$ROOT" -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORLUNE_TESTS=OFF
cmake --build build-bench -j "$JOBS"

bash scripts/run-benchmarks.sh build-bench/bench "${1:-}"
