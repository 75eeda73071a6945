#!/bin/sh
# Runs a command on the X display, or on a private virtual one (Xvfb) when there is none.
#   with-display.sh [--wine-frames] command...
# --wine-frames: the command's first word runs Wine programs (tools/wine-run); Wine is told to
# draw the frames and title bars itself, as no window manager does it on a virtual display, so
# that pictures of the windows show their captions.
# The display comes first: Wine's desktop process starts with the first Wine program of a
# session, and one started without a display leaves every later window of that session
# uncreatable.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
# A session of display-less Wine tests may still be ending: wait for it, for the same reason.
if [ -n "${MK_WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
  WINEPREFIX=$MK_WINEPREFIX wineserver -w 2>/dev/null || true
fi
if [ "${1:-}" = "--wine-frames" ]; then
  shift
  if ! grep -qs '^"Managed"="N"' "${MK_WINEPREFIX:-/nonexistent}/user.reg"; then
    "$1" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
fi
exec "$@"
