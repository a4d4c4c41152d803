#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Pictures of the real tesvar window for the README and the AppStream metainfo:
# the stand-in Velm server and a selector node on loopback, tesvar with the demo's
# configuration, all inside a private network namespace under a virtual X display.
#
#   bash scripts/screenshots.sh          writes docs/images/connected.png, disconnected.png,
#                                        panel-log.png and japanese.png, and the channel's
#                                        states pending, unconfirmed and no-button, each
#                                        in English and in Japanese (NAME-ja.png), and at the
#                                        first size selector-away, refused and waiting, each
#                                        as NAME-en.png and NAME-ja.png
#
#   BUILD_DIR=dir    build directory (default build)
#   SHOTS_DIR=dir    where the pictures go (default docs/images)
#   JOBS=n           parallel build jobs (default: one per processor)
#   SHOTS=channel    only the channel's states
#   SHOTS=safety     only the locked window, the question before a switch and the History
#                    window (locked-en.png, confirm-en.png, history-en.png and -ja)
#   SHOTS=tls        only the secure link, at the first size: encrypted-en.png (the panel
#                    of a link over TLS, the certificate's tooltip over it) and
#                    pin-mismatch-en.png (a server whose certificate matches no pin), and -ja
#   SHOTS=wayland    only the window under a headless Wayland compositor: wayland-en/-ja.png
#                    (the compositor's screenshots), scale2-en/-ja.png (its output at
#                    scale 2) and dark-en/-ja.png (the window's own grab in a dark palette)
#
# The window is driven with key presses (xdotool) and captured on its own (import):
# with no window manager there are no decorations, and the window sits at 0,0.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
SHOTS_DIR=${SHOTS_DIR:-docs/images}
case $SHOTS_DIR in /*) ;; *) SHOTS_DIR=$ROOT/$SHOTS_DIR ;; esac
export BUILD_DIR SHOTS_DIR

# The widest the window is made to show the whole indicator line.
MAX_WIDTH=1200

say() { echo "screenshots: $*" >&2; }
fail()
{
    say "$*"
    exit 1
}

# Under weston (tests/window/wayland.sh), each in a private network namespace.
shots_wayland()
{
    cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target tesvar velm-server selector \
        tst_palette
    local scale lang name
    for scale in 1 2; do
        for lang in en ja; do
            name=wayland-$lang
            [ "$scale" = 1 ] || name=scale$scale-$lang
            TESVAR_ENGLISH=$([ $lang = en ] && echo 1 || true) WAYLAND_SCALE=$scale \
                WAYLAND_SHOTS=1 in_private_netns tests/window/wayland.sh /usr/bin/python3 \
                tests/window/wayland_e2e.py --tesvar "$(find_binary tesvar)" \
                --server "$(find_binary velm-server)" --selector "$(find_binary selector)" \
                --keys examples/demo/keys --shots "$SHOTS_DIR" --name "$name"
        done
    done
    TESVAR_SHOTS_DIR=$SHOTS_DIR in_private_netns tests/window/wayland.sh \
        "$(find_binary tst_palette)"
}

stage_outer()
{
    source scripts/deps.sh
    ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick fonts-noto-cjk
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target tesvar velm-server selector
    mkdir -p "$SHOTS_DIR"
    if [ "${SHOTS:-}" = wayland ]; then
        shots_wayland
        return
    fi
    SHOTS_STAGE=netns in_private_netns bash "$ROOT/scripts/screenshots.sh"
}

stage_netns()
{
    unset DISPLAY WAYLAND_DISPLAY
    # A fixed screen, so the pictures look the same on every machine.
    SHOTS_STAGE=run exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
        bash "$ROOT/scripts/screenshots.sh"
}

find_binary()
{
    local found
    found=$(find "$BUILD_DIR" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
    [ -n "$found" ] || fail "$1 not found under $BUILD_DIR"
    echo "$found"
}

# Polls "$@" every 0.1 s for up to $1 seconds.
wait_for()
{
    local seconds=$1
    shift
    local _
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_peers()
{
    rm -f "$WORK/port"
    # shellcheck disable=SC2086
    "$SERVER" --address 127.0.0.1 --port 0 --keys "$WORK/keys" --port-file "$WORK/port" \
        ${SERVER_EXTRA:-} 2>"$WORK/server.log" &
    SERVER_PID=$!
    if ! wait_for 10 test -s "$WORK/port"; then
        cat "$WORK/server.log" >&2
        fail "the Velm server did not start"
    fi
    PORT=$(tr -dc 0-9 <"$WORK/port")
    sed "s/@PORT@/$PORT/" examples/demo/config.cfg >"$WORK/config.cfg"

    # The selector reads values from a pipe that stays open until it is stopped.
    rm -f "$WORK/selector.in"
    mkfifo "$WORK/selector.in"
    # shellcheck disable=SC2086
    (cd "$WORK" && exec "$SELECTOR" --host 127.0.0.1 --port "$PORT" --name chSelector \
        --key chSelector.key --value ch2 ${SELECTOR_EXTRA:-}) <"$WORK/selector.in" >"$WORK/selector.log" 2>&1 &
    SELECTOR_PID=$!
    exec 4>"$WORK/selector.in"
    # tesvar asks the selector for its value as soon as it is connected itself.
    if ! wait_for 10 grep -q "^connected as" "$WORK/selector.log"; then
        cat "$WORK/selector.log" >&2
        fail "the selector did not connect"
    fi
}

stop_pid()
{
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

stop_peers()
{
    exec 4>&-
    stop_pid "$SELECTOR_PID"
    SELECTOR_PID=""
    stop_pid "$SERVER_PID"
    SERVER_PID=""
}

# Starts tesvar with the given options and waits until its window is on the screen,
# has the keyboard and has its channel from the selector.
start_tesvar()
{
    # Each picture's window starts as new: nothing remembered from the one before.
    rm -rf "$WORK/config"
    : >"$WORK/tesvar.log"
    (cd "$WORK" && exec "$TESVAR" -c "${CONFIG:-config.cfg}" -v "$@") </dev/null \
        2>"$WORK/tesvar.log" &
    TESVAR_PID=$!
    WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$TESVAR_PID" 2>/dev/null |
        head -n 1) || true
    if [ -z "$WID" ]; then
        cat "$WORK/tesvar.log" >&2
        fail "no tesvar window appeared"
    fi
    if ! wait_for 20 grep -q "@GetValue" "$WORK/tesvar.log"; then
        cat "$WORK/tesvar.log" >&2
        fail "tesvar did not connect and get the selector's value"
    fi
    # The pointer stays off the window, so no widget is drawn hovered.
    xdotool mousemove 1279 799
    xdotool windowfocus --sync "$WID"
    settle
}

stop_tesvar()
{
    stop_pid "$TESVAR_PID"
    TESVAR_PID=""
    WID=""
}

# Time for the window to lay itself out and paint after a change.
settle() { sleep 0.7; }

window_size() { xdotool getwindowgeometry "$WID" | sed -n 's/^ *Geometry: //p'; }
window_height() { window_size | cut -dx -f2; }
window_width() { window_size | cut -dx -f1; }

# Presses the keys and waits until the window has grown taller, which is what showing
# the panel or the log view does; anything else means the keys reached another widget.
press_to_grow()
{
    local what=$1
    shift
    local before
    before=$(window_height)
    xdotool key --delay 150 "$@"
    if ! wait_for 5 test "$(window_height)" -gt "$before"; then
        fail "$what: the window did not grow (keys $*)"
    fi
    settle
}

# When the window is shown for the first time, the keyboard focus is on "Show VELM", the
# first widget that takes it.
show_panel() { press_to_grow "show the panel" space; }

# "Show log" by its mnemonic, wherever the focus is.
show_log() { press_to_grow "show the log view" alt+l; }

# The indicator line is cut at the window's edge; widen the window until the last
# columns of its row are plain background, so the picture shows the whole line.
fit_width()
{
    local width
    width=$(window_width)
    while [ "$width" -lt $MAX_WIDTH ]; do
        import -window "$WID" "$WORK/probe.png"
        local spread
        spread=$(convert "$WORK/probe.png" -gravity SouthEast -crop 24x28+0+0 +repage \
            -colorspace Gray -format '%[fx:maxima-minima]' info:)
        awk -v s="$spread" 'BEGIN { exit !(s < 0.02) }' && return 0
        width=$((width + 40))
        xdotool windowsize --sync "$WID" "$width" "$(window_height)" 2>/dev/null ||
            xdotool windowsize "$WID" "$width" "$(window_height)"
        settle
    done
    say "the indicator line does not fit in $MAX_WIDTH pixels"
}

capture()
{
    local name=$1
    local first
    first=$(window_size)
    fit_width
    import -window "$WID" "$WORK/shot.png"
    convert "$WORK/shot.png" -strip "$SHOTS_DIR/$name.png"
    say "wrote $SHOTS_DIR/$name.png ($(window_size); the window was $first)"
}

shot_connected()
{
    start_peers
    start_tesvar -e
    capture connected
    stop_tesvar
    stop_peers
}

shot_disconnected()
{
    start_peers
    start_tesvar -e
    stop_peers
    settle
    capture disconnected
    stop_tesvar
}

shot_panel_log()
{
    start_peers
    start_tesvar -e
    show_panel
    show_log
    # A value pushed by the selector while the view is open shows received lines too.
    echo ch3 >&4
    wait_for 10 grep -q "^told" "$WORK/selector.log" || say "the selector did not tell ch3"
    settle
    capture panel-log
    stop_tesvar
    stop_peers
}

shot_japanese()
{
    start_peers
    start_tesvar
    show_panel
    capture japanese
    stop_tesvar
    stop_peers
}

# The channel's states, under a window manager: a click the selector leaves unanswered,
# pending and then not confirmed, and a value typed at the selector that has no button.
shot_channel()
{
    local suffix=$1
    shift
    SELECTOR_EXTRA="--no-answer ch3"
    start_peers
    start_tesvar "$@"
    fit_width
    # A click on Lobby (ch3), the third button of the first row, then the pointer away.
    xdotool mousemove --window "$WID" 282 20 click 1 mousemove 1279 799
    wait_for 5 grep -q "SetValue ch3 from tesvar left unanswered" "$WORK/selector.log" ||
        fail "the click did not reach the selector"
    sleep 0.3
    import -window "$WID" "$WORK/shot.png"
    convert "$WORK/shot.png" -strip "$SHOTS_DIR/pending$suffix.png"
    say "wrote $SHOTS_DIR/pending$suffix.png"
    # The selector confirmed the window's echo of its value, so the wait of 2 s is marked.
    sleep 2.5
    capture "unconfirmed$suffix"
    echo xyz >&4
    wait_for 10 grep -q "^value: xyz" "$WORK/selector.log" || fail "the selector did not take xyz"
    settle
    capture "no-button$suffix"
    stop_tesvar
    stop_peers
    SELECTOR_EXTRA=""
}

# At the window's first size, as it opens: the indicator's reason and the no-channels line
# are whole there.
capture_first()
{
    local name=$1
    import -window "$WID" "$WORK/shot.png"
    convert "$WORK/shot.png" -strip "$SHOTS_DIR/$name.png"
    say "wrote $SHOTS_DIR/$name.png ($(window_size))"
}

# Takes the named shots (shot_NAME) in English and Japanese under a window manager.
shots_under_openbox()
{
    openbox >/dev/null 2>&1 &
    OPENBOX_PID=$!
    wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
    sleep 0.5
    local lang option shot
    for lang in en ja; do
        option=-e
        [ $lang = en ] || option=""
        for shot in "$@"; do
            # shellcheck disable=SC2086
            "shot_$shot" "-$lang" $option
        done
    done
    stop_pid "$OPENBOX_PID"
}

# The indicator after the server went away: state and server, the reason under them.
shot_indicator()
{
    local suffix=$1
    shift
    start_peers
    start_tesvar "$@"
    stop_peers
    wait_for 10 grep -q "closed" "$WORK/tesvar.log" || true
    settle
    capture_first "indicator$suffix"
    stop_tesvar
}

# The log view with the panel: received and sent lines, states and reasons.
shot_logview()
{
    local suffix=$1
    shift
    start_peers
    start_tesvar "$@"
    show_panel
    show_log
    echo ch3 >&4
    wait_for 10 grep -q "^told" "$WORK/selector.log" || say "the selector did not tell ch3"
    settle
    capture_first "logview$suffix"
    stop_tesvar
    stop_peers
}

# A configuration without CH lines.
shot_nochannels()
{
    local suffix=$1
    shift
    start_peers
    grep -v '^CH' "$WORK/config.cfg" >"$WORK/nochannels.cfg"
    CONFIG=nochannels.cfg start_tesvar "$@"
    capture_first "nochannels$suffix"
    stop_tesvar
    stop_peers
}

# The selector leaves the bus while the window stays connected, and a click on Lobby
# (ch3) is answered by the server's _Gone: the frame, the last known value, the click that
# cannot be confirmed.
shot_away()
{
    local suffix=$1
    shift
    start_peers
    start_tesvar "$@"
    exec 4>&-
    stop_pid "$SELECTOR_PID"
    SELECTOR_PID=""
    sleep 0.5
    xdotool mousemove --window "$WID" 282 20 click 1 mousemove 1279 799
    wait_for 5 grep -q "_Gone chSelector" "$WORK/tesvar.log" || say "no _Gone for the click"
    settle
    capture_first "selector-away$suffix"
    stop_tesvar
    stop_peers
}

# The selector refuses Lobby (ch3): its own words, marked as its words.
shot_refused()
{
    local suffix=$1
    shift
    SELECTOR_EXTRA="--refuse ch3"
    start_peers
    start_tesvar "$@"
    xdotool mousemove --window "$WID" 282 20 click 1 mousemove 1279 799
    wait_for 5 grep -q "SetValue ch3 from tesvar refused" "$WORK/selector.log" ||
        say "the click was not refused"
    settle
    capture_first "refused$suffix"
    stop_tesvar
    stop_peers
    SELECTOR_EXTRA=""
}

# A server that takes the connection and never speaks: connecting everywhere, with the
# seconds waited.
shot_waiting()
{
    local suffix=$1
    shift
    rm -f "$WORK/silent.port"
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    c, _ = s.accept(); held.append(c)' "$WORK/silent.port" &
    SILENT_PID=$!
    wait_for 10 test -s "$WORK/silent.port" || fail "the silent server did not start"
    sed "s/@PORT@/$(cat "$WORK/silent.port")/" examples/demo/config.cfg >"$WORK/silent.cfg"
    rm -rf "$WORK/config"
    (cd "$WORK" && exec "$TESVAR" -c silent.cfg "$@") </dev/null 2>"$WORK/tesvar.log" &
    TESVAR_PID=$!
    WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$TESVAR_PID" 2>/dev/null |
        head -n 1) || fail "no tesvar window appeared"
    xdotool mousemove 1279 799
    sleep 3.3
    capture_first "waiting$suffix"
    stop_tesvar
    stop_pid "$SILENT_PID"
}

# The other window of tesvar's on the screen besides the main one: a question or the
# History window.
second_window()
{
    local w
    for w in $(xdotool search --onlyvisible --pid "$TESVAR_PID" 2>/dev/null); do
        [ "$w" = "$WID" ] || { echo "$w"; return 0; }
    done
    return 1
}

# The part of the screen that holds the main window and $1, with a margin.
capture_both()
{
    local name=$1 other=$2
    local box
    box=$(for w in "$WID" "$other"; do
        xdotool getwindowgeometry --shell "$w"
        echo
    done | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2}
        /^SCREEN=/{ if (n++ == 0 || x < x0) x0 = x; if (n == 1 || y < y0) y0 = y;
            if (x + w > x1) x1 = x + w; if (y + h > y1) y1 = y + h }
        END { x0 -= 8; y0 -= 30; if (x0 < 0) x0 = 0; if (y0 < 0) y0 = 0;
            printf "%dx%d+%d+%d", x1 - x0 + 8, y1 - y0 + 8, x0, y0 }')
    import -window root -crop "$box" +repage "$WORK/shot.png"
    convert "$WORK/shot.png" -strip "$SHOTS_DIR/$name.png"
    say "wrote $SHOTS_DIR/$name.png ($box)"
}

# Locked with Ctrl+L, then a click on Lobby (ch3): nothing sent, and the window says so.
shot_locked()
{
    local suffix=$1
    shift
    start_peers
    start_tesvar "$@"
    xdotool key ctrl+l
    settle
    xdotool mousemove --window "$WID" 282 20 click 1 mousemove 1279 799
    settle
    capture "locked$suffix"
    stop_tesvar
    stop_peers
}

# CONFIRM_SWITCH ch4: Alt+4 (Roof camera) asks first.
shot_confirm()
{
    local suffix=$1
    shift
    start_peers
    { cat "$WORK/config.cfg"; echo "CONFIRM_SWITCH ch4 off"; } >"$WORK/confirm.cfg"
    CONFIG=confirm.cfg start_tesvar "$@"
    xdotool key alt+4
    local question=""
    wait_for 5 second_window >/dev/null && question=$(second_window)
    [ -n "$question" ] || fail "no question appeared"
    settle
    capture_both "confirm$suffix" "$question"
    xdotool key Escape
    stop_tesvar
    stop_peers
}

# A few switches, one refused and one by the selector itself, then Ctrl+H.
shot_history()
{
    local suffix=$1
    shift
    SELECTOR_EXTRA="--refuse ch3"
    start_peers
    start_tesvar "$@"
    xdotool key alt+1
    sleep 0.5
    xdotool key alt+3
    sleep 0.5
    echo ch4 >&4
    sleep 0.5
    xdotool key alt+5
    sleep 0.5
    xdotool key ctrl+l
    xdotool key alt+2
    xdotool key ctrl+l
    sleep 0.3
    xdotool key ctrl+h
    local history=""
    wait_for 5 second_window >/dev/null && history=$(second_window)
    [ -n "$history" ] || fail "no History window appeared"
    xdotool windowsize "$history" 820 300
    settle
    import -window "$history" "$WORK/shot.png"
    convert "$WORK/shot.png" -strip "$SHOTS_DIR/history$suffix.png"
    say "wrote $SHOTS_DIR/history$suffix.png"
    stop_tesvar
    stop_peers
    SELECTOR_EXTRA=""
}

# A CA and a server certificate for 127.0.0.1 that it signs, made for the pictures alone.
make_tls_certs()
{
    local d=$WORK/tls
    mkdir -m 700 "$d"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$d/ca.key" \
        -out "$d/ca.crt" -days 2 -subj "/CN=Lab CA" \
        -addext basicConstraints=critical,CA:true -addext keyUsage=keyCertSign,cRLSign 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$d/server.ext"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$d/server.key" \
        -out "$d/server.csr" -subj "/CN=bus.lab.example" 2>/dev/null
    openssl x509 -req -in "$d/server.csr" -CA "$d/ca.crt" -CAkey "$d/ca.key" -CAcreateserial \
        -days 2 -extfile "$d/server.ext" -out "$d/server.crt" 2>/dev/null
    chmod 600 "$d"/*.key
    SERVER_EXTRA="--tls-cert $d/server.crt --tls-key $d/server.key"
    printf 'VELM_TLS 1\nVELM_TLS_CA tls/ca.crt\n' >"$WORK/tls.cfg"
    SELECTOR_EXTRA="--config tls.cfg"
}

# Over TLS, the panel shown and the pointer on the link's line under the channels: the
# certificate in the tooltip, cut out with the window.
shot_encrypted()
{
    local suffix=$1
    shift
    start_peers
    { cat "$WORK/config.cfg"; echo "INCLUDE tls.cfg"; } >"$WORK/encrypted.cfg"
    CONFIG=encrypted.cfg start_tesvar "$@"
    show_panel
    local tip="" geometry x y
    geometry=$(xdotool getwindowgeometry --shell "$WID")
    x=$(sed -n 's/^X=//p' <<<"$geometry")
    y=$(sed -n 's/^Y=//p' <<<"$geometry")
    # The indicator's first line, above its note and the channel's line at the bottom.
    xdotool mousemove $((x + 40)) $((y + $(window_height) - ${TIP_FROM_BOTTOM:-70}))
    wait_for 5 second_window >/dev/null && tip=$(second_window)
    settle
    if [ -n "$tip" ]; then
        capture_both "encrypted$suffix" "$tip"
    else
        say "no tooltip appeared"
        capture_first "encrypted$suffix"
    fi
    xdotool mousemove 1279 799
    stop_tesvar
    stop_peers
}

# A pin that is not the server's (here the CA's own fingerprint): refused, with the
# fingerprint the server offers.
shot_pin_mismatch()
{
    local suffix=$1
    shift
    start_peers
    local pin
    pin=$(openssl x509 -noout -fingerprint -sha256 -in "$WORK/tls/ca.crt" | sed 's/.*=//')
    { cat "$WORK/config.cfg"; printf 'VELM_TLS 1\nVELM_TLS_PIN %s\n' "$pin"; } >"$WORK/pin.cfg"
    rm -rf "$WORK/config"
    (cd "$WORK" && exec "$TESVAR" -c pin.cfg -v "$@") </dev/null 2>"$WORK/tesvar.log" &
    TESVAR_PID=$!
    WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$TESVAR_PID" 2>/dev/null |
        head -n 1) || fail "no tesvar window appeared"
    xdotool mousemove 1279 799
    wait_for 10 grep -q "VELM_TLS_PIN" "$WORK/tesvar.log" || say "no pin mismatch was logged"
    settle
    capture_first "pin-mismatch$suffix"
    stop_tesvar
    stop_peers
}

cleanup()
{
    local rc=$?
    stop_tesvar
    stop_peers
    stop_pid "$SILENT_PID"
    rm -rf "$WORK"
    exit $rc
}

stage_run()
{
    TESVAR=$(find_binary tesvar)
    SERVER=$(find_binary velm-server)
    SELECTOR=$(find_binary selector)
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/tesvar-shots.XXXXXX")
    SERVER_PID="" SELECTOR_PID="" TESVAR_PID="" WID="" SILENT_PID=""
    trap cleanup EXIT
    trap 'exit 130' INT TERM

    # The window's remembered state (size, panel, lock) is the pictures' own, never the user's.
    export XDG_CONFIG_HOME="$WORK/config"
    # Nor the journal of the pictures' clicks.
    export XDG_STATE_HOME="$WORK/state"
    mkdir "$WORK/keys"
    cp examples/demo/keys/*.key "$WORK/keys/"
    cp examples/demo/keys/tesvar.key examples/demo/keys/chSelector.key "$WORK/"
    # As the documents make a key: for the user alone (git keeps no such mode).
    chmod 600 "$WORK"/*.key "$WORK"/keys/*.key

    case ${SHOTS:-} in
        daily) shots_under_openbox indicator logview nochannels; return 0 ;;
        safety) shots_under_openbox locked confirm history; return 0 ;;
        tls)
            make_tls_certs
            shots_under_openbox encrypted pin_mismatch
            return 0
            ;;
    esac
    if [ "${SHOTS:-}" != channel ]; then
        shot_connected
        shot_disconnected
        shot_panel_log
        shot_japanese
    fi
    openbox >/dev/null 2>&1 &
    OPENBOX_PID=$!
    sleep 0.5
    shot_channel "" -e
    shot_channel -ja
    for lang in en ja; do
        local option=-e
        [ $lang = en ] || option=""
        # shellcheck disable=SC2086
        shot_away "-$lang" $option
        # shellcheck disable=SC2086
        shot_refused "-$lang" $option
        # shellcheck disable=SC2086
        shot_waiting "-$lang" $option
    done
    stop_pid "$OPENBOX_PID"
}

case ${SHOTS_STAGE:-} in
    "") stage_outer ;;
    netns) stage_netns ;;
    run) stage_run ;;
esac
