#!/usr/bin/env bash
# Prints what including each library header alone costs the compiler: a file that includes
# only that header, checked with g++ -O2 -fsyntax-only; CPU seconds (user and system,
# steadier than wall time on a busy machine) and peak memory, the best of RUNS runs.
# With --base REV the same headers of that commit are measured in the same run, beside.
# Usage: scripts/header-cost.sh [--base REV] [header...]   (default: every tarnhold/*.hpp)
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${CXX:-g++}
RUNS=${RUNS:-1}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
base=""
if [[ ${1:-} == --base ]]; then
  base=$2
  shift 2
  mkdir "$tmp/base"
  git archive "$base" platform tarnhold internal | tar -x -C "$tmp/base"
fi
headers=("$@")
if [[ ${#headers[@]} -eq 0 ]]; then
  for h in tarnhold/*.hpp; do [[ $h == *_test.hpp ]] || headers+=("$h"); done
fi

# "seconds MB" for one header under one source root.
measure() {
  local root=$1 header=$2 best_s="" best_kb="" u sy kb s
  echo "#include \"$header\"" > "$tmp/one.cpp"
  for ((r = 0; r < RUNS; r++)); do
    /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$CXX" -std=gnu++23 -O2 -fsyntax-only -I"$root" "$tmp/one.cpp"
    read -r u sy kb < "$tmp/time"
    s=$(awk -v a="$u" -v b="$sy" 'BEGIN { print a + b }')
    if [[ -z $best_s ]] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
    if [[ -z $best_kb ]] || ((kb < best_kb)); then best_kb=$kb; fi
  done
  echo "$best_s $((best_kb / 1024))"
}

if [[ -z $base ]]; then
  printf '%-28s %8s %8s\n' header seconds MB
  for h in "${headers[@]}"; do
    read -r s mb < <(measure "$PWD" "$h")
    printf '%-28s %8.2f %8d\n' "$h" "$s" "$mb"
  done
else
  printf '%-28s %8s %8s %8s %8s %7s %7s\n' header 's:base' 's:now' 'MB:base' 'MB:now' 's%' 'MB%'
  for h in "${headers[@]}"; do
    read -r bs bmb < <(measure "$tmp/base" "$h")
    read -r s mb < <(measure "$PWD" "$h")
    awk -v h="$h" -v bs="$bs" -v s="$s" -v bm="$bmb" -v m="$mb" \
      'BEGIN { printf "%-28s %8.2f %8.2f %8d %8d %6.0f%% %6.0f%%\n", h, bs, s, bm, m, 100 * s / bs, 100 * m / bm }'
  done
fi
