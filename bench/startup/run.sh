#!/usr/bin/env bash
# Start-up cost of four short tarn runs (`--version`, `config list`, `issue list --help`,
# `completion bash`) beside three C++ hello worlds, all release builds: one line with puts, one
# with iostream, and that iostream one linked as tarn is (libstdc++ static, lld where present),
# which is what any program of tarn's shape costs before it does anything: the floor. Each
# command's ratio to the floor is the figure, with its target; its ratio to puts stands beside.
# Each round starts every program once, in a random order, so that a change of the machine's
# load falls on all of them alike.
# By hand only: bench/startup/run.sh [ROUNDS]   (default 800)
# TARN=path/to/tarn measures another build and skips scripts/build.sh; TARN_BEFORE=path/to/tarn
# measures a second build in the same rounds, for a before-and-after comparison.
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
lld=()
command -v ld.lld >/dev/null && lld=(-fuse-ld=lld)
c++ -O2 -std=c++23 bench/startup/hello.cpp -static-libstdc++ -static-libgcc "${lld[@]}" -o "$out/hello-static"
# Nothing in the run may read a real configuration.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" python3 - "${1:-800}" "$out/puts" "$out/hello" "$out/hello-static" "$TARN" "${TARN_BEFORE:-}" <<'PY'
import os, random, statistics, sys, time
rounds = int(sys.argv[1])
puts, hello, hello_static, tarn, before = sys.argv[2:7]
# Each command with the ratio to the floor (the iostream hello linked as tarn) it is to keep within.
commands = {"--version": 1.15, "config list": 1.15, "issue list --help": 1.25, "completion bash": 1.25}
runs = {"puts": [puts], "iostream hello": [hello], "linked as tarn": [hello_static]}
builds = {"tarn": tarn, "before": before} if before else {"tarn": tarn}
for build, path in builds.items():
    for words in commands:
        runs[f"{build} {words}"] = [path] + words.split()
devnull = os.open(os.devnull, os.O_WRONLY)
def once(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, _ = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed")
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
print(f"puts {med['puts']:.2f} ms, iostream hello {med['iostream hello']:.2f} ms, "
      f"linked as tarn {med['linked as tarn']:.2f} ms, {med['linked as tarn'] / med['puts']:.2f}x puts "
      f"(medians of {rounds})")
floor = med["linked as tarn"]
for words, target in commands.items():
    line = f"tarn {words}: "
    for build in builds:
        m = med[f"{build} {words}"]
        line += f"{build} {m:.2f} ms, {m / floor:.2f}x floor ({m / med['puts']:.2f}x puts); "
    if before:
        line += f"tarn/before {med[f'tarn {words}'] / med[f'before {words}']:.3f}; "
    print(line + f"target {target}x floor")
PY
