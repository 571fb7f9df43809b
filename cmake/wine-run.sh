#!/bin/sh
# Runs a Windows program under wine with the project's own prefix and no wine chatter; the
# CMAKE_CROSSCOMPILING_EMULATOR of the Windows build (cmake/mingw-w64.cmake).
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# wine makes Windows file names into the host's through the host's locale: in the C locale a
# name outside ASCII cannot be made.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
for w in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
  [ -n "$w" ] && [ -x "$w" ] && exec "$w" "$@"
done
echo "wine-run: no wine64 found" >&2
exit 127
