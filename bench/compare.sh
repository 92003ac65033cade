#!/usr/bin/env bash
# vorn-armour side by side with the tools a user would pick instead, on one generated
# text file: wall time (median of several runs, the tools taking turns), the ratio to
# base64 and the peak memory of each.
#
#   bench/compare.sh [BUILD]            BUILD defaults to build
#
# Settings from the environment:
#   RUNS=9         runs of each command
#   MB=64          size of the text file in MiB (lines of about 70 bytes)
#   OUT=/dev/null  where each command writes; give a file path to include the cost of
#                  writing the output to a file
#   TMPDIR         where the text, the block and the base64 text are kept
set -euo pipefail

build=${1:-build}
runs=${RUNS:-9}
mb=${MB:-64}
out=${OUT:-/dev/null}
vorn=$build/vorn-armour
sample=$build/bench/vorn_sample_text

for tool in "$vorn" "$sample"; do
  [[ -x $tool ]] || { echo "compare.sh: $tool is missing; build first (make build)" >&2; exit 2; }
done
for tool in base64 gpg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (make deps)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-compare.XXXXXX")
export GNUPGHOME=$work/gnupg
cleanup() {
  gpgconf --kill gpg-agent >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$GNUPGHOME"

text=$work/text.txt
key=$work/key
block=$work/block.txt
b64=$work/text.b64
"$sample" short $((mb * 1024 * 1024)) >"$text"
printf 'correct horse battery staple\n' >"$key"
"$vorn" encrypt --key-file "$key" --stamp "12/31/99 - 11:59:59" --seed 1 <"$text" >"$block"
base64 <"$text" >"$b64"

# Both ways back must give the text exactly, else the timings mean nothing.
"$vorn" decrypt --key-file "$key" <"$block" | cmp -s - "$text" ||
  { echo "compare.sh: vorn-armour decrypt did not give the text back" >&2; exit 1; }
base64 -d <"$b64" | cmp -s - "$text" ||
  { echo "compare.sh: base64 -d did not give the text back" >&2; exit 1; }

names=("base64" "vorn-armour encrypt" "gpg --symmetric --armor" "base64 -d"
       "vorn-armour decrypt" "gpg --decrypt")
inputs=("$text" "$text" "$text" "$b64" "$block" "")
gpg_pass=(--batch --yes --quiet --passphrase fixed --pinentry-mode loopback)
# Command i under /usr/bin/time, which notes its peak memory in $work/rss.
run() {
  local timed=(/usr/bin/time -f '%M' -o "$work/rss")
  case $1 in
    0) "${timed[@]}" base64 ;;
    1) "${timed[@]}" "$vorn" encrypt --key-file "$key" --stamp "12/31/99 - 11:59:59" ;;
    2) "${timed[@]}" gpg "${gpg_pass[@]}" --symmetric --armor ;;
    3) "${timed[@]}" base64 -d ;;
    4) "${timed[@]}" "$vorn" decrypt --key-file "$key" ;;
    5) "${timed[@]}" gpg "${gpg_pass[@]}" --decrypt ;;
  esac
}
gpg_block=$work/text.asc
run 2 <"$text" >"$gpg_block" 2>/dev/null
inputs[5]=$gpg_block

declare -A times rss
for ((round = 1; round <= runs; round++)); do
  for i in "${!names[@]}"; do
    start=$(date +%s%N)
    run "$i" <"${inputs[$i]}" >"$out"
    end=$(date +%s%N)
    times[$i]+="$(((end - start) / 1000)) "
    rss[$i]+="$(tail -n 1 "$work/rss") "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "Input: $(($(stat -c %s "$text") / 1024 / 1024)) MiB of text in lines of about 70 bytes;" \
     "block $(($(stat -c %s "$block") / 1024 / 1024)) MiB, base64 $(($(stat -c %s "$b64") / 1024 / 1024)) MiB"
echo "Runs: $runs of each, taking turns; output to $out"
printf '%-26s %12s %10s %14s\n' "command" "median (s)" "vs base64" "peak RSS (MiB)"
for i in "${!names[@]}"; do
  t=$(echo "${times[$i]}" | median)
  m=$(echo "${rss[$i]}" | median)
  base=$(echo "${times[0]}" | median)
  [[ $i -ge 3 && $i -le 5 ]] && base=$(echo "${times[3]}" | median)
  awk -v n="${names[$i]}" -v t="$t" -v b="$base" -v m="$m" \
    'BEGIN {printf "%-26s %12.3f %10.2f %14.1f\n", n, t / 1e6, t / b, m / 1024}'
done
echo "(decrypt rows are compared with base64 -d)"

# Memory stays flat however long the input: four times the text through a pipe.
/usr/bin/time -f '%M' -o "$work/rss" "$vorn" encrypt --key-file "$key" --stamp x \
  < <(cat "$text" "$text" "$text" "$text") >/dev/null
echo "vorn-armour encrypt of $((4 * mb)) MiB from a pipe: peak RSS" \
     "$(awk '{printf "%.1f", $1 / 1024}' "$work/rss") MiB"
