#!/bin/sh
# Runs a command on the X display, or on a private virtual one (Xvfb) when there is none.
#   with-display.sh command...
# (In the project's Wine prefixes, tools/wine-prefix, Wine draws the frames and title bars itself,
# as no window manager does it on a virtual display, so that pictures show the captions.)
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
exec "$@"
