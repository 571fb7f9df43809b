#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/deps.sh            the Linux build
#   scripts/deps.sh tests      and what only the Linux tests need
#   scripts/deps.sh windows    the Windows cross build: mingw-w64, wine and what builds the
#                              libraries from their Debian source packages (deb-src entries)
set -euo pipefail
pkgs=(build-essential cmake ninja-build git pkg-config libcurl4-openssl-dev nlohmann-json3-dev
      libjq-dev libonig-dev libfmt-dev libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev
      ccache lld ca-certificates)
windows=0
for road in "$@"; do
  case $road in
    # libc6-dbg: glibc's symbols, by which LeakSanitizer's own rule knows the thread-local
    # blocks of libraries loaded at run time (libcurl's, libjq's) for what they are. Without
    # them the frame has no name, and every test that loads one reports a leak.
    # openssl, python3: the certificate tests make their CA and certificates and run their TLS
    # server (cmd/tarn/tls_test.py). nghttp2-proxy: nghttpx, the HTTP/2 server of the HTTP/2
    # test (cmd/tarn/http2_test.py), in front of the test's own service: nghttpd sends no Link.
    # clang-19, libclang-rt-19-dev: the sanitizer build's compiler and its runtimes; llvm-19:
    # its symbolizer, by which a report names its frames and LeakSanitizer's rule above works.
    # zsh, fish, bash-completion: the shells that load the installed completion scripts in the
    # completion test (cmd/tarn/completion/shells_test.py), bash through bash-completion's loader.
    tests) pkgs+=(libc6-dbg openssl python3 nghttp2-proxy clang-19 libclang-rt-19-dev llvm-19 zsh fish
                  bash-completion) ;;
    windows)
      windows=1
      pkgs+=(g++-mingw-w64-x86-64-posix wine64 wine googletest autoconf automake libtool make dpkg-dev python3
        openssl)
      ;;
    *) echo "deps.sh: unknown road $road (tests, windows)" >&2; exit 2 ;;
  esac
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if ((${#missing[@]})); then
  $sudo apt-get update -qq
  updated=1
  # Recommends left out: for wine alone they are some 200 packages (graphics, sound, fonts,
  # systemd) that neither the builds nor the tests use, a third of a fresh machine's set-up.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # nghttpx's package starts it as a system service; the HTTP/2 test starts its own.
  if [[ " ${missing[*]} " == *" nghttp2-proxy "* ]] && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now nghttpx >/dev/null 2>&1 || true
  fi
fi

if [ "$windows" = 1 ]; then
  # `apt-get source` needs deb-src entries: the machine's own entries with that type. They are
  # readable by all, as apt's own lists are, since apt-get source runs as the user; install,
  # not cp, so that a file an earlier run left 0600 is made readable too.
  src=/etc/apt/sources.list.d/tarn-deb-src
  for f in "$src.sources" "$src.list"; do
    [ ! -f "$f" ] || [ "$(stat -c %a "$f")" = 644 ] || $sudo chmod 0644 "$f"
  done
  if ! apt-cache showsrc jq 2>/dev/null | grep -q '^Package:'; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$src.sources" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp" && echo >>"$tmp"
    done
    [ -s "$tmp" ] && $sudo install -m 0644 "$tmp" "$src.sources"
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp" || true
      [ -s "$tmp" ] && $sudo install -m 0644 "$tmp" "$src.list"
    fi
    rm -f "$tmp"
    $sudo apt-get update -qq
  elif [ "$updated" = 0 ] && [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -n1)" ]; then
    $sudo apt-get update -qq
  fi
fi
