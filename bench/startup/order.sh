#!/usr/bin/env bash
# Writes cmd/tarn/startup.order, the functions that short runs of the release binary execute,
# for the link to place side by side: first those of `tarn --version`, then those a
# configuration read, a group's commands and the completion script add. Names that a later
# change removes are skipped by the link, so the list only needs writing again when start-up
# code moves.
# By hand only (needs valgrind): bench/startup/order.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh
bin=$PWD/build/release/tarn
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config"
out=cmd/tarn/startup.order
# The entry point, which callgrind reports as "(below main)".
echo _start >"$out.tmp"
for run in "--version" "config list" "issue list --help" "completion bash"; do
  # shellcheck disable=SC2086 # each run is a list of words
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$home/cg" "$bin" $run >/dev/null 2>&1 || true
  callgrind_annotate --threshold=100 "$home/cg" |
    sed -nE "s|^ *[0-9,]+ \([ 0-9.]+%\)  \?\?\?:([A-Za-z_][A-Za-z0-9_.\$]*) \[$bin\]\$|\1|p" >>"$out.tmp"
done
awk '!seen[$0]++' "$out.tmp" >"$out"
rm "$out.tmp"
wc -l "$out"
