#!/usr/bin/env bash
# Cross-builds the C libraries tarn.exe links (oniguruma, jq, nghttp2, curl with Schannel), fmt
# and GoogleTest from Debian source packages into build/windows-deps/prefix, once: a library whose
# stamp is there is not built again. Header-only dependencies are copied in beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/windows-deps
prefix=$deps/prefix
src=$deps/src
mkdir -p "$prefix/include" "$prefix/lib" "$src"
host=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake
jobs=${TARN_JOBS:-$(nproc)}
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib

stamp() { [ -f "$prefix/.built-$1" ]; }
done_() { touch "$prefix/.built-$1"; }

# Unpacks the Debian source package into $src/<pkg> (once). The newest listed version can be
# missing from the archive, so each listed version is tried in turn.
fetch() {
  local pkg=$1 dir=$src/$1
  [ -d "$dir" ] && return 0
  local work=$src/.get-$pkg
  rm -rf "$work" && mkdir -p "$work"
  local v
  for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -rVu); do
    if (cd "$work" && apt-get source -qq --only-source "$pkg=$v" >/dev/null 2>&1); then
      local unpacked
      unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
      mv "$unpacked" "$dir"
      rm -rf "$work"
      echo "windows-libs: $pkg $v" >&2
      return 0
    fi
    echo "windows-libs: $pkg $v could not be fetched, trying the next version" >&2
    rm -rf "${work:?}"/*
  done
  echo "windows-libs: no version of the $pkg source package could be fetched" >&2
  return 1
}

cmake_build() {  # dir build-dir args...
  local s=$1 b=$2
  shift 2
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$b" -j "$jobs" >/dev/null
  cmake --install "$b" >/dev/null
}

onig_jq() {
  if ! stamp onig; then
    fetch libonig
    cmake_build "$src/libonig" "$deps/build-onig" -DBUILD_TEST=OFF -DINSTALL_DOCUMENTATION=OFF \
      -DINSTALL_EXAMPLES=OFF
    done_ onig
  fi
  if ! stamp jq; then
    fetch jq
    (
      cd "$src/jq"
      [ -f configure ] || autoreconf -fi >/dev/null 2>&1
      ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --disable-maintainer-mode --disable-docs --with-oniguruma="$prefix" \
        CFLAGS="-O2" >/dev/null
      make -j "$jobs" src/builtin.inc src/version.h >/dev/null
      make -j "$jobs" libjq.la >/dev/null
      cp .libs/libjq.a "$prefix/lib/"
      cp src/jq.h src/jv.h "$prefix/include/"
    )
    done_ jq
  fi
}

# With both clock_gettime (winpthreads) and GetTickCount64 found, nghttp2 1.52 calls a
# fallback it never defines; GetTickCount64 alone is what Windows has anyway.
# NGHTTP2_STATICLIB: nghttp2 is linked statically, so its functions have no __imp_ names.
# HTTP_ONLY: tarn speaks nothing but HTTP(S) (proxies, SOCKS included, stay in).
# PICKY_COMPILER off: its 36 warning-flag probes were a quarter of curl's configure, for warnings.
# The probes' results are recorded (scripts/curl-mingw-probes.cmake): run, they were two
# minutes of one core.
# HAS_ALPN: curl's Schannel code turns ALPN on for MSVC only, though mingw-w64's sspi.h has
# its types; without it tarn.exe never offers h2. The string below is compiled only with it,
# and cmake/windows.cmake refuses a libcurl.a without it; a library built before is rebuilt.
curl_alpn_marker="schannel: failed to retrieve ALPN result"
nghttp2_curl() {
  if ! stamp nghttp2; then
    fetch nghttp2
    cmake_build "$src/nghttp2" "$deps/build-nghttp2" -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON \
      -DENABLE_SHARED_LIB=OFF -DBUILD_STATIC_LIBS=ON -DENABLE_DOC=OFF -DENABLE_EXAMPLES=OFF \
      -DHAVE_CLOCK_GETTIME=0
    done_ nghttp2
  fi
  if stamp curl && ! LC_ALL=C grep -qF "$curl_alpn_marker" "$prefix/lib/libcurl.a"; then
    rm -f "$prefix/.built-curl"
  fi
  if ! stamp curl; then
    fetch curl
    cmake_build "$src/curl" "$deps/build-curl" -C "$root/scripts/curl-mingw-probes.cmake" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
      -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
      -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=ON -DNGHTTP2_INCLUDE_DIR="$prefix/include" \
      -DNGHTTP2_LIBRARY="$prefix/lib/libnghttp2.a" -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
      -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_STATIC_CRT=OFF -DENABLE_UNICODE=ON \
      -DHTTP_ONLY=ON -DPICKY_COMPILER=OFF "-DCMAKE_C_FLAGS=-DNGHTTP2_STATICLIB -DHAS_ALPN=1"
    done_ curl
  fi
}

gtest() {
  if ! stamp gtest; then
    cmake_build /usr/src/googletest "$deps/build-gtest" -Dgtest_disable_pthreads=OFF
    done_ gtest
  fi
}

# fmt compiled once: used header-only, its implementation cost each file that includes it five
# seconds of compiling.
fmtlib() {
  if ! stamp fmt; then
    fetch fmtlib
    cmake_build "$src/fmtlib" "$deps/build-fmt" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF
    done_ fmt
  fi
}

headers() {
  if ! stamp headers; then
    # Header-only: nlohmann-json from its Debian package.
    cp -r /usr/include/nlohmann "$prefix/include/"
    done_ headers
  fi
}

# cpp-httplib (the tests' loopback server) compiled once, as Debian compiles it for Linux:
# split.py leaves the header its declarations and puts the rest in httplib.cc. Header-only, it
# cost each test batch that included it some ten seconds of compiling. The defines are the
# tests' own (cmake/windows.cmake), since some of them change what the header declares.
httplib() {
  if ! stamp httplib; then
    fetch cpp-httplib
    local out=$deps/build-httplib
    rm -rf "$out" && mkdir -p "$out"
    python3 "$src/cpp-httplib/split.py" --out "$out" >/dev/null
    $CXX -std=gnu++23 -O2 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
      -I"$out" -c "$out/httplib.cc" -o "$out/httplib.o"
    rm -f "$prefix/lib/libhttplib.a"
    $AR rcs "$prefix/lib/libhttplib.a" "$out/httplib.o"
    cp "$out/httplib.h" "$prefix/include/httplib.h"
    done_ httplib
  fi
}

# The chains share nothing but the prefix, so they run side by side: the downloads and the
# configure steps, which use one core, overlap the others' compiles.
pids=()
for chain in onig_jq nghttp2_curl fmtlib gtest headers httplib; do
  "$chain" &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do
  wait "$p" || status=1
done
exit $status
