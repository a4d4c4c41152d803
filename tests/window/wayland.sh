#!/bin/sh

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Runs a program under a real Wayland compositor: a headless weston on a private
# XDG_RUNTIME_DIR, with its own session bus (for the accessibility bus, which works on
# Wayland as on X11). Qt's Wayland platform plugin draws the window.
#   wayland.sh PROGRAM [ARG ...]
# Environment: WAYLAND_SCALE (the output's scale, default 1), WAYLAND_SHOTS=1 lets a client
# take the compositor's screenshots (weston-screenshooter).
# Without weston or the plugin the run is skipped (status 77) on a developer's machine; under CI,
# which installs them, that is a failure.
set -eu

missing()
{
    if [ -n "${CI:-}" ]; then
        echo "wayland.sh: $1 is missing; CI installs it" >&2
        exit 1
    fi
    echo "wayland.sh: skipped: $1 is missing (apt-get install $2)" >&2
    exit 77
}

command -v weston >/dev/null 2>&1 || missing weston weston
command -v dbus-run-session >/dev/null 2>&1 || missing dbus-run-session dbus
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$plugins/platforms/libqwayland-generic.so" ] || missing "Qt's Wayland platform plugin" qt6-wayland

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tesvar-wayland.XXXXXX")
chmod 700 "$runtime"
weston_pid=""
cleanup()
{
    [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
    [ -z "$weston_pid" ] || wait "$weston_pid" 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

unset DISPLAY
export XDG_RUNTIME_DIR="$runtime"
socket=tesvar-wayland
debug=""
[ -z "${WAYLAND_SHOTS:-}" ] || debug="--debug --use-pixman"
# A plain background and no panel, so a screenshot can be cut to the window.
cat >"$runtime/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff30506e
panel-position=none
locking=false
INI
# shellcheck disable=SC2086
weston --config="$runtime/weston.ini" --backend=headless-backend.so --socket="$socket" --width=1280 --height=800 \
    --scale="${WAYLAND_SCALE:-1}" --idle-time=0 $debug >"$runtime/weston.log" 2>&1 &
weston_pid=$!
i=0
while [ ! -S "$runtime/$socket" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
        cat "$runtime/weston.log" >&2
        echo "wayland.sh: weston did not start" >&2
        exit 1
    fi
    sleep 0.1
done
export WAYLAND_DISPLAY="$socket"
export QT_QPA_PLATFORM=wayland
# Qt's accessibility bridge talks to the bus whether or not a screen reader has asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Qt's Wayland plugins keep the compositor's proxies until exit and are unloaded before the leak
# checker runs, so what they hold cannot even be told apart by library: leaks are checked in
# the sanitizer build by the tests on the other platforms, and only errors here.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    ASAN_OPTIONS=$(printf '%s' "$ASAN_OPTIONS" | sed 's/detect_leaks=1/detect_leaks=0/'):detect_leaks=0
    export ASAN_OPTIONS
fi
rc=0
dbus-run-session -- "$@" || rc=$?
if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    echo "wayland.sh: weston's log:" >&2
    tail -n 20 "$runtime/weston.log" >&2
fi
exit $rc
