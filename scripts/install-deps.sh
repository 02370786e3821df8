#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; with --bench
# also the programs that only the benchmarks run as their baselines.
# Does nothing when all of them are already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-sound1.2-dev
  liblua5.1-0-dev libode-dev libftgl-dev libglu1-mesa-dev libgl-dev
  fonts-freefont-ttf
  libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev
  xvfb xauth xdotool x11-utils imagemagick sox libsox-fmt-all
  libgl1-mesa-dri
)
# Baselines that only a benchmark runs.
BENCH_PACKAGES=(love)
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=("${BENCH_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
