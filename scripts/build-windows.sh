#!/usr/bin/env bash
# Installs what is missing (mingw-w64, wine), cross-builds the C libraries once into
# build/windows-deps, and builds tarn.exe, a Windows x86-64 console program.
#   scripts/build-windows.sh           build/windows-release/tarn.exe, optimised
#   scripts/build-windows.sh --tests   build/windows: tarn.exe and every test binary
#                                      (scripts/test.sh windows runs them under wine)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
scripts/windows-libs.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The commit and its date come from git, as in scripts/build.sh.
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARN_WINDOWS_DEPS="$PWD/build/windows-deps/prefix"
        -DTARN_COMMIT= -DTARN_DATE= "${launcher[@]}")
if [ "${1:-}" = --tests ]; then
  # -O1: compiles in about two thirds of the time of -O3. (At -O0 this libstdc++ and our
  # objects both define std::type_info::operator==, and the link fails.)
  cmake -S . -B build/windows "${common[@]}" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 \
    -DBUILD_TESTING=ON >/dev/null
  cmake --build build/windows ${TARN_JOBS:+-j "$TARN_JOBS"}
else
  cmake -S . -B build/windows-release "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build/windows-release ${TARN_JOBS:+-j "$TARN_JOBS"} --target tarn
fi
