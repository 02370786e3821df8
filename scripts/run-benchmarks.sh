#!/usr/bin/env bash
# Runs every benchmark executable in a directory, each in turn, and exits
# non-zero when any of them fails (the others still run).
# Usage: bash scripts/run-benchmarks.sh <dir> [name-filter] [-- benchmark args...]
set -uo pipefail
dir=$1; shift
filter=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  filter=$1; shift
fi
[ "${1:-}" = "--" ] && shift

failed=()
ran=0
for b in "$dir"/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  echo "=== $name ==="
  ran=$((ran + 1))
  if ! "$b" "$@"; then
    echo "*** $name failed" >&2
    failed+=("$name")
  fi
done

if [ "$ran" -eq 0 ]; then
  echo "no benchmark in $dir matches '$filter'" >&2
  exit 1
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed benchmarks: ${failed[*]}" >&2
  exit 1
fi
