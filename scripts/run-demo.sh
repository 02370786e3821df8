#!/usr/bin/env bash
# Installs what the build needs, builds the engine in build/ and starts the
# demo game. Extra arguments go to the engine before the script, for
# example: scripts/run-demo.sh -f -g -w1024 -h768 (window, no mouse grab).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)" --target vorlune
exec build/vorlune "$@" examples/demo.lua
