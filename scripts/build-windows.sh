#!/usr/bin/env bash
# Installs what is missing (mingw-w64, wine), cross-builds the C libraries once into
# build/windows-deps, and builds build/windows/tarn.exe, a Windows x86-64 console program.
#   scripts/build-windows.sh           tarn.exe
#   scripts/build-windows.sh --tests   tarn.exe and every test binary (scripts/test.sh windows
#                                      runs them under wine)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
scripts/windows-libs.sh
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
commit=$(git rev-parse --short HEAD 2>/dev/null || true)
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTARN_WINDOWS_DEPS="$PWD/build/windows-deps/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DTARN_TESTS=$tests -DTARN_COMMIT="$commit" -DTARN_DATE="$(date -u +%Y-%m-%d)" "${launcher[@]}" >/dev/null
if [ $tests = ON ]; then
  cmake --build build/windows ${TARN_JOBS:+-j "$TARN_JOBS"}
else
  cmake --build build/windows ${TARN_JOBS:+-j "$TARN_JOBS"} --target tarn
fi
