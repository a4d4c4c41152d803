#!/bin/sh
# Runs a test program on a virtual X display with a window manager (openbox), the way a
# desktop shows the window: decorations, focus given by the manager, the title in its frame.
#   desktop.sh PROGRAM [ARG ...]
set -eu
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    rc=0
    "$@" || rc=$?
    kill "$wm" 2>/dev/null || true
    exit "$rc"' desktop "$@"
