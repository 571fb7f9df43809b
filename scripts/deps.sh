#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/deps.sh            the Linux build
#   scripts/deps.sh windows    the Windows cross build: mingw-w64, wine and what builds the
#                              libraries from their Debian source packages (deb-src entries)
set -euo pipefail
pkgs=(build-essential cmake ninja-build git pkg-config libcurl4-openssl-dev nlohmann-json3-dev
      libjq-dev libonig-dev libfmt-dev libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev
      ccache lld)
if [ "${1:-}" = windows ]; then
  pkgs+=(g++-mingw-w64-x86-64-posix wine64 googletest autoconf automake libtool make dpkg-dev python3)
fi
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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ "${1:-}" = windows ]; then
  # `apt-get source` needs deb-src entries: the machine's own entries with that type.
  if ! apt-cache showsrc jq 2>/dev/null | grep -q '^Package:'; then
    src=/etc/apt/sources.list.d/tarn-deb-src.sources
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$src" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp" && echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
        | $sudo tee /etc/apt/sources.list.d/tarn-deb-src.list >/dev/null || true
    fi
    [ -s "$tmp" ] && $sudo cp "$tmp" "$src"
    rm -f "$tmp"
    $sudo apt-get update -qq
  elif [ "$updated" = 0 ] && [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -n1)" ]; then
    $sudo apt-get update -qq
  fi
fi
