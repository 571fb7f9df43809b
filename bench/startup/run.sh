#!/usr/bin/env bash
# Start-up cost of `tarn --version` beside two C++ hello worlds (one line with puts, one with
# iostream), all release builds, measured side by side in one hyperfine run. By hand only: bench/startup/run.sh [hyperfine options]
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
export HOME="$home" XDG_CONFIG_HOME="$home/config"
hyperfine --shell=none --warmup 100 --runs 2000 "$@" --export-json "$out/result.json" \
  "$out/puts" "$out/hello" "$TARN --version"
python3 - "$out/result.json" <<'PY'
import json, sys
puts, hello, tarn = json.load(open(sys.argv[1]))["results"]
ms = lambda r: f"{r['median']*1e3:.2f} ms"
print(f"median: puts {ms(puts)}, iostream hello {ms(hello)}, tarn --version {ms(tarn)}; "
      f"ratio to puts {tarn['median']/puts['median']:.2f} (target 1.5), "
      f"to iostream {tarn['median']/hello['median']:.2f}")
PY
