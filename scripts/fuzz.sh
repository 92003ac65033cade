#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each on its seed corpus in fuzz/corpus/<target>.
#
#   scripts/fuzz.sh                   every target for FUZZ_SECONDS seconds (default 600)
#   scripts/fuzz.sh --short           every target for a few seconds, as `make test` does
#   scripts/fuzz.sh decrypt           one target (block_reader, payload_reader, decrypt,
#                                     round_trip, recover)
#   --build-dir DIR                   where to build (default build-fuzz)
#
# New inputs go to DIR/corpus/<target>, findings to DIR/findings/<target>, the full log
# to DIR/logs/<target>.log. Exit status 1 when a target found something.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$repo/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
all=(block_reader payload_reader decrypt round_trip recover)
targets=()
while (($#)); do
  case $1 in
    --short) seconds=${FUZZ_SHORT_SECONDS:-5} ;;
    --build-dir) build=$2; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *)
      [[ " ${all[*]} " == *" $1 "* ]] || { echo "fuzz: no target '$1' (${all[*]})" >&2; exit 2; }
      targets+=("$1") ;;
  esac
  shift
done
((${#targets[@]})) || targets=("${all[@]}")

for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null ||
    { echo "fuzz: $tool is missing; run scripts/install-deps.sh" >&2; exit 2; }
done
# Configured every time, so that a target added since the last build is known.
CC=clang CXX=clang++ cmake -S "$repo/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 2; }
rm -f "$build.configure.log"
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null

failed=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  log=$build/logs/$t.log
  extra=()
  # The decrypt command reports every unreadable block on standard error.
  [[ $t == decrypt ]] && extra+=(-close_fd_mask=2)
  if "$build/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -max_len=16384 -artifact_prefix="$build/findings/$t/" "${extra[@]}" \
      "$build/corpus/$t" "$repo/fuzz/corpus/$t" </dev/null >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, no finding"
  else
    echo "fuzz_$t: FINDING (see $log, inputs in $build/findings/$t)" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit $failed
