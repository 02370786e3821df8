#!/usr/bin/env bash
# Makes the README's screenshot, docs/demo.png: runs the demo on its own
# virtual X server of exactly the window's size and grabs the screen.
# BUILD names the build directory (default build), SCREENSHOT_DISPLAY the
# X display to use (default :77), SCREENSHOT_DELAY the seconds to wait.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DISP=${SCREENSHOT_DISPLAY:-:77}
DELAY=${SCREENSHOT_DELAY:-5}

if [ ! -x "$BUILD/vorlune" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD" -DVORLUNE_TESTS=OFF -DVORLUNE_BENCHMARKS=OFF
  cmake --build "$BUILD" -j"$(nproc)" --target vorlune
fi

Xvfb "$DISP" -noreset -screen 0 640x480x24 >/dev/null 2>&1 &
XPID=$!
VPID=""
cleanup() {
  [ -n "$VPID" ] && kill "$VPID" 2>/dev/null || true
  kill "$XPID" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

DISPLAY="$DISP" SDL_AUDIODRIVER=dummy SDL12COMPAT_OPENGL_SCALING=0 \
  "$BUILD/vorlune" -f -g -w640 -h480 examples/demo.lua &
VPID=$!
sleep "$DELAY"
mkdir -p docs
import -display "$DISP" -window root docs/demo.png
echo "wrote docs/demo.png"
