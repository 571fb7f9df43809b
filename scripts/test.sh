#!/usr/bin/env bash
# Installs what is missing, then builds and runs the tests of both systems, or of one road:
#   linux    the sanitizer build (clang-19, ASan, UBSan, every warning an error) in build/asan
#            and its tests
#   release  the release build (GCC) in build/release, through scripts/build.sh, with the
#            tests that have cases skipping under the sanitizers, and the install's check
#   windows  the cross build in build/windows (tarn.exe and its tests) run under wine
# Further arguments go to ctest:
#   scripts/test.sh linux -R platform_json
set -euo pipefail
cd "$(dirname "$0")/.."
which=(linux release windows)
case "${1:-}" in
  linux | release | windows) which=("$1"); shift ;;
esac
jobs=${TARN_JOBS:-$(nproc)}
launcher=()

linux() {
  scripts/deps.sh tests
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # -g1: line tables, all that a sanitizer report needs, for a good part less compile and link.
  # clang: the build that GCC's is not, so that code only GCC accepts, or a clang warning,
  # fails; the fuzz targets' replays and the benchmarks are in it.
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_CXX_COMPILER=clang++-19 -DTARN_SANITIZE=ON -DTARN_WERROR=ON -DTARN_BENCH=ON \
    "${launcher[@]}" >/dev/null
  cmake --build build/asan -j "$jobs"
  # LeakSanitizer's scan of dynamically loaded libraries' thread-local blocks can read a stale
  # block and crash at exit, failing a test that passed; it scans no thread-local storage
  # instead, and what OpenSSL keeps there is allowed for. The symbolizer is named, not looked
  # up in PATH: tests run tarn with a PATH of their own, and without names LeakSanitizer's own
  # rule for the loader's thread-local blocks matches nothing. The file's name is quoted: the
  # sanitizers split their options at blanks.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="use_tls=0:print_suppressions=0:suppressions='$PWD/scripts/lsan.supp'" \
    ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" "$@"
}

release() {
  TARN_JOBS=$jobs scripts/build.sh --tests tarn_unsanitized_tests
  ctest --test-dir build/release --output-on-failure -j "$jobs" -L unsanitized "$@"
}

windows() {
  if [ -n "$early" ]; then
    wait "$early" || { cat build/windows-build.log >&2; return 1; }
    early=""
  else
    TARN_JOBS=$jobs scripts/build-windows.sh --tests
  fi
  # One wine server for the whole run (its first start also creates the prefix); a start of a
  # test binary then costs a tenth of a second.
  export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # wine maps Windows file names to the host's through the host's locale: in the C locale no
  # name outside ASCII can be made. The server and every program under it (wine-run.sh) agree.
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
  local server
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  # The server starts only in an existing prefix directory; without one, on a new build, the
  # first program would start a server of its own that ends three seconds after its last
  # client, and a program starting as it ends is dropped.
  mkdir -p "$WINEPREFIX"
  "$server" -p 60 || true  # 2: one is already running
  cmake/wine-run.sh build/windows/tarn.exe --version >/dev/null
  local status=0
  ctest --test-dir build/windows --output-on-failure -j "$jobs" "$@" || status=$?
  "$server" -k || true
  return $status
}

# All roads: the Windows build (its libraries, then tarn.exe and the tests) runs beside the
# Linux build and tests, at a lower priority, so that it takes only what they leave idle:
# downloads, one-core configure and link steps, a build's last long compile, tests waiting.
early=""
if ((${#which[@]} > 1)); then
  scripts/deps.sh tests windows  # one apt-get run for all roads
  mkdir -p build
  # A session of its own, so that an exit takes all of it down; the kernel then schedules it
  # as a group of its own too (autogroup), where nice counts for nothing against other
  # sessions, so the group itself is made nice.
  TARN_JOBS=$jobs setsid -w bash -c 'echo 10 >/proc/self/autogroup 2>/dev/null; exec nice -n 10 "$@"' _ \
    scripts/build-windows.sh --tests >build/windows-build.log 2>&1 &
  early=$!
  trap '[ -z "$early" ] || kill -- -"$early" 2>/dev/null || true' EXIT
fi

for w in "${which[@]}"; do
  echo "== $w" >&2
  "$w" "$@"
done
