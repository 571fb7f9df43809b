#!/usr/bin/env bash
# Runs each fuzz target (or the ones named) for a while with libFuzzer under clang, with
# AddressSanitizer and UBSan, starting from the kept corpus in fuzz/corpus/<target>/.
# New inputs go to build/fuzz/corpus/<target>/; copy the ones worth keeping (those that
# found a fault, a few small seeds) into fuzz/corpus/<target>/.
#   scripts/fuzz.sh [-t SECONDS] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
if [ "${1:-}" = "-t" ]; then seconds=$2; shift 2; fi
command -v clang++-19 >/dev/null || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang-19 libclang-rt-19-dev
}
scripts/deps.sh
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DBUILD_TESTING=OFF -DTARN_FUZZ=ON >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -ra targets <<<"$(sed -n 's/^set(tarn_fuzz_targets \(.*\))$/\1/p' fuzz/fuzz.cmake)"
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t" "fuzz/corpus/$t"
  echo "== $t (${seconds}s)"
  build/fuzz/fuzz_$t -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" 2>&1 | grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done" || true
done
