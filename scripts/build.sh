#!/usr/bin/env bash
# Installs what is missing and builds the release binary build/release/tarn (GCC).
#   scripts/build.sh           the program only
#   scripts/build.sh --tests   the program, its tests and the benchmarks, every warning an error;
#                              `ctest --test-dir build/release` runs the tests, the ones that
#                              skip under the sanitizers too
#   scripts/build.sh --tests TARGET...   those targets only (CI: tarn_unsanitized_tests)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
case "${1:-}" in
  --tests) tests=ON; shift ;;
  "") ;;
  *) echo "usage: scripts/build.sh [--tests [TARGET...]]" >&2; exit 2 ;;
esac
targets=(tarn)
if [ "$tests" = ON ]; then targets=("$@"); fi
if [ "$tests" = ON ]; then scripts/deps.sh tests; else scripts/deps.sh; fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The commit and its date come from git, read again when HEAD moves; empty values also clear
# any that the cache holds, which would outlive the commit.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$tests \
  -DTARN_BENCH=$tests -DTARN_WERROR=$tests "${launcher[@]}" -DTARN_COMMIT= -DTARN_DATE= >/dev/null
cmake --build build/release ${TARN_JOBS:+-j "$TARN_JOBS"} ${targets[@]:+--target "${targets[@]}"}
