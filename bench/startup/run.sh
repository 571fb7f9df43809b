#!/usr/bin/env bash
# Start-up cost of `tarn --version` beside two C++ hello worlds (one line with puts, one with
# iostream), all release builds. Each round starts the three once, in a random order, so that
# a change of the machine's load falls on all of them alike.
# By hand only: bench/startup/run.sh [ROUNDS]   (default 800)
# TARN=path/to/tarn measures another build and skips scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${TARN:-}" ]]; then
  scripts/build.sh
  TARN=build/release/tarn
fi
out=build/bench-startup
mkdir -p "$out"
c++ -O2 -std=c++23 bench/startup/puts.cpp -o "$out/puts"
c++ -O2 -std=c++23 bench/startup/hello.cpp -o "$out/hello"
# Nothing in the run may read a real configuration.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" python3 - "${1:-800}" "$out/puts" "$out/hello" "$TARN" <<'PY'
import os, random, statistics, sys, time
rounds = int(sys.argv[1])
runs = {"puts": [sys.argv[2]], "iostream hello": [sys.argv[3]], "tarn --version": [sys.argv[4], "--version"]}
devnull = os.open(os.devnull, os.O_WRONLY)
def once(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, _ = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} failed")
    return (time.perf_counter_ns() - start) / 1e6
for argv in runs.values():
    for _ in range(20):
        once(argv)
times = {name: [] for name in runs}
for _ in range(rounds):
    order = list(runs.items())
    random.shuffle(order)
    for name, argv in order:
        times[name].append(once(argv))
med = {name: statistics.median(t) for name, t in times.items()}
print(", ".join(f"{name} {m:.2f} ms" for name, m in med.items()) + f" (medians of {rounds})")
print(f"tarn --version: {med['tarn --version'] / med['puts']:.2f}x puts (target 1.5), "
      f"{med['tarn --version'] / med['iostream hello']:.2f}x the iostream hello")
PY
