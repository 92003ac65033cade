#!/usr/bin/env bash
# Runs every benchmark program that the build made.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
ran=0
for b in "$build"/bench/vorn_bench*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b"
  ran=1
done
[[ $ran -eq 1 ]] || echo "no benchmarks were built"
