#!/usr/bin/env bash
# Runs a Windows program under wine with the project's own prefix and no wine chatter; the
# CMAKE_CROSSCOMPILING_EMULATOR of the Windows build (cmake/mingw-w64.cmake).
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# wine makes Windows file names into the host's through the host's locale: in the C locale a
# name outside ASCII cannot be made.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
wine=""
for w in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
  [ -n "$w" ] && [ -x "$w" ] && { wine=$w; break; }
done
[ -n "$wine" ] || { echo "wine-run: no wine64 found" >&2; exit 127; }
[ -t 2 ] && exec "$wine" "$@"

# On two loaded cores the wine server now and then drops a new client before its program
# starts: "wine client error:…: recvmsg: Connection reset by peer", and nothing of the program
# ran. Such a run is started once more; any other failure is the program's own. Its errors
# still reach stderr as they come, and are kept to be looked at.
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
for attempt in 1 2; do
  "$wine" "$@" 2> >(tee "$err" >&2)
  status=$?
  wait $!  # tee, until it has written everything
  if ((status == 0 || attempt == 2)) || ! head -n 1 "$err" | grep -q '^wine client error:'; then
    exit $status
  fi
  echo "wine-run: the wine server dropped the program before it started; starting it again" >&2
  sleep 1
done
