#!/bin/sh
# Runs a command on the X display, or on a private virtual one (Xvfb) when there is none.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
