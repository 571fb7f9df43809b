#!/usr/bin/env bash
# Start-up cost of `tarn --version` beside a C++ hello world, both release builds, measured
# side by side in one hyperfine run. By hand only: bench/startup/run.sh [hyperfine options]
# TARN=path/to/tarn measures another build and skips scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${TARN:-}" ]]; then
  scripts/build.sh
  TARN=build/release/tarn
fi
out=build/bench-startup
mkdir -p "$out"
c++ -O2 -std=c++23 bench/startup/hello.cpp -o "$out/hello"
# Nothing in the run may read a real configuration.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config"
hyperfine --shell=none --warmup 100 --runs 2000 "$@" --export-json "$out/result.json" \
  "$out/hello" "$TARN --version"
python3 - "$out/result.json" <<'PY'
import json, sys
hello, tarn = json.load(open(sys.argv[1]))["results"]
ratio = tarn["median"] / hello["median"]
print(f"median: hello {hello['median']*1e3:.2f} ms, tarn --version {tarn['median']*1e3:.2f} ms, "
      f"ratio {ratio:.2f} (target 1.5)")
PY
