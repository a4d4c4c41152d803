#!/bin/sh

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Runs a test program on a virtual X display with a window manager (openbox), the way a
# desktop shows the window: decorations, focus given by the manager, the title in its frame.
#   desktop.sh PROGRAM [ARG ...]
set -eu
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# The X keyboard library hands strndup a bound longer than its buffer, though the string ends
# inside it; the sanitizer's strict string checks take that for an overflow in the library.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    ASAN_OPTIONS=$(printf '%s' "$ASAN_OPTIONS" | sed 's/strict_string_checks=1/strict_string_checks=0/')
    export ASAN_OPTIONS
fi
# The manager is in charge before the program starts: one that comes later takes the window
# over (frame, size, focus) in the middle of a test. Its start is awaited, within 60 s.
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" sh -c '
    flag=$(mktemp -d)
    openbox --startup "touch $flag/ready" >/dev/null 2>&1 &
    wm=$!
    waited=0
    while [ ! -e "$flag/ready" ] && [ "$waited" -lt 1200 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    rc=0
    if [ -e "$flag/ready" ]; then
        "$@" || rc=$?
    else
        echo "desktop.sh: the window manager did not start within 60 s" >&2
        rc=1
    fi
    kill "$wm" 2>/dev/null || true
    rm -rf "$flag"
    exit "$rc"' desktop "$@"
