#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 600).
set -euo pipefail
echo "fuzz targets are not built yet"
