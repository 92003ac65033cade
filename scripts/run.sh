#!/usr/bin/env bash
# Starts the window when it is built, else shows the command-line tool's usage.
set -euo pipefail
build=${1:-build}
if [[ -x "$build/vorn" ]]; then
  exec "$build/vorn"
fi
exec "$build/vorn-armour" --help
