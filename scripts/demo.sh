#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# The demo: the stand-in Velm server on a free loopback port, a selector node and the
# tesvar window with examples/demo/config.cfg. Close the (first) window to stop everything.
#
#   bash scripts/demo.sh [tesvar options...]     e.g. -e for English, -v for the client log
#
# Type a channel name (ch1 ... ch4, off) and Enter in this terminal: the selector takes
# it and the window follows. Click a button in the window: the selector prints it.
#
#   DEMO_WINDOWS=2   two operators: a second window, node tesvar2 with its own key, on the
#                    same selector; a click in either is followed by the other
#
# Everything runs inside a private network namespace with only a loopback interface,
# because tesvar's start-up broadcasts a UDP probe on every interface. A local X display
# (DISPLAY=:N, reached through /tmp/.X11-unix) or a Wayland display works from inside
# it; an X display over TCP (ssh forwarding, DISPLAY=host:N) does not, so without a
# usable display, or with DEMO_XVFB=1, the demo runs under xvfb-run.
#
#   DEMO_TLS=1       everything over TLS: a throw-away CA, a server certificate for
#                    127.0.0.1 and localhost and a client certificate are made in the
#                    demo's temporary directory (openssl); the server demands the client's
#   DEMO_SECONDS=n   close everything after n seconds and print the selector's lines
#   BUILD_DIR=dir    build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
export BUILD_DIR

local_display()
{
    [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
    [[ ${DISPLAY:-} =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]
}

stage_outer()
{
    source scripts/deps.sh
    local need_xvfb=0
    if [ "${DEMO_XVFB:-0}" = 1 ] || ! local_display; then
        need_xvfb=1
    fi
    local packages=("${BUILD_PACKAGES[@]}" fonts-noto-cjk)
    [ $need_xvfb = 1 ] && packages+=(xvfb xauth)
    ensure_packages "${packages[@]}"

    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
    fi
    # Every installed program, so that "cmake --install" works on this build directory too.
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target programs

    # The terminal stays the demo's standard input, so the selector can read from it.
    DEMO_STAGE=netns DEMO_NEED_XVFB=$need_xvfb in_private_netns bash "$ROOT/scripts/demo.sh" "$@"
}

stage_netns()
{
    if [ "$DEMO_NEED_XVFB" = 1 ]; then
        unset DISPLAY WAYLAND_DISPLAY
        DEMO_STAGE=run exec xvfb-run -a -s "-screen 0 1280x800x24" \
            bash "$ROOT/scripts/demo.sh" "$@"
    fi
    DEMO_STAGE=run exec bash "$ROOT/scripts/demo.sh" "$@"
}

find_binary()
{
    local found
    found=$(find "$BUILD_DIR" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
    if [ -z "$found" ]; then
        echo "demo: $1 not found under $BUILD_DIR" >&2
        exit 1
    fi
    echo "$found"
}

stage_run()
{
    local tesvar server selector
    tesvar=$(find_binary tesvar)
    server=$(find_binary velm-server)
    selector=$(find_binary selector)

    WORK=$(mktemp -d "${TMPDIR:-/tmp}/tesvar-demo.XXXXXX")
    SERVER_PID="" SELECTOR_PID="" SECOND_PID=""
    trap stop_peers EXIT
    trap 'exit 130' INT TERM

    mkdir "$WORK/keys"
    cp examples/demo/keys/*.key "$WORK/keys/"
    cp examples/demo/keys/tesvar.key examples/demo/keys/tesvar2.key \
        examples/demo/keys/tesvar-ctl.key examples/demo/keys/chSelector.key "$WORK/"
    # As the documents make a key: for the user alone (git keeps no such mode).
    chmod 600 "$WORK"/*.key "$WORK"/keys/*.key

    local server_tls=() selector_tls=()
    if [ "${DEMO_TLS:-0}" = 1 ]; then
        make_demo_certs "$WORK/tls"
        server_tls=(--tls-cert "$WORK/tls/server.crt" --tls-key "$WORK/tls/server.key"
            --tls-ca "$WORK/tls/ca.crt")
        # The window (through its configuration) and the selector take the same keys.
        printf 'VELM_TLS 1\nVELM_TLS_CA tls/ca.crt\nVELM_TLS_CERT tls/client.crt\nVELM_TLS_KEY tls/client.key\n' \
            >"$WORK/tls.cfg"
        selector_tls=(--config tls.cfg)
    fi
    "$server" --address 127.0.0.1 --port 0 --keys "$WORK/keys" --port-file "$WORK/port" \
        "${server_tls[@]}" 2>"$WORK/server.log" &
    SERVER_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$WORK/port" ] && break
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$WORK/port" ]; then
        echo "demo: the Velm server did not start:" >&2
        cat "$WORK/server.log" >&2
        exit 1
    fi
    local port
    port=$(tr -dc 0-9 <"$WORK/port")
    sed "s/@PORT@/$port/" examples/demo/config.cfg >"$WORK/config.cfg"
    [ "${DEMO_TLS:-0}" = 1 ] && echo "INCLUDE tls.cfg" >>"$WORK/config.cfg"
    local windows=${DEMO_WINDOWS:-1}
    case $windows in
        1 | 2) ;;
        *)
            echo "demo: DEMO_WINDOWS must be 1 or 2" >&2
            exit 2
            ;;
    esac
    # The second operator: the same configuration under its own node name and key.
    printf 'INCLUDE config.cfg\nNAME_ON_VELM tesvar2\nKEY_ON_VELM tesvar2.key\n' \
        >"$WORK/config2.cfg"
    echo "demo: Velm server on 127.0.0.1:$port${server_tls:+ (TLS, client certificates demanded)}, working directory $WORK"

    local out=/dev/stdout
    [ -n "${DEMO_SECONDS:-}" ] && out=$WORK/selector.log
    # A background job would get /dev/null as input; hand it the terminal explicitly.
    exec 3<&0
    (cd "$WORK" && exec "$selector" --host 127.0.0.1 --port "$port" --name chSelector \
        --key chSelector.key --value ch2 "${selector_tls[@]}") <&3 >"$out" &
    SELECTOR_PID=$!
    exec 3<&-
    [ -z "${DEMO_SECONDS:-}" ] && echo "demo: type a channel name (ch1 ch2 ch3 ch4 off) and Enter"

    SECOND_PID=""
    if [ "$windows" = 2 ]; then
        (cd "$WORK" && exec "$tesvar" -c config2.cfg "$@") </dev/null &
        SECOND_PID=$!
    fi

    local rc=0
    if [ -n "${DEMO_SECONDS:-}" ]; then
        (cd "$WORK" && exec timeout -s TERM "$DEMO_SECONDS" "$tesvar" -c config.cfg "$@") \
            </dev/null || rc=$?
        [ $rc = 124 ] && rc=0
    else
        (cd "$WORK" && exec "$tesvar" -c config.cfg "$@") </dev/null || rc=$?
    fi
    return $rc
}

# A CA, a server certificate for 127.0.0.1 and localhost, and a client certificate, all
# signed by it, valid two days; the keys readable by the user alone.
make_demo_certs()
{
    local d=$1 who
    mkdir -m 700 "$d"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$d/ca.key" \
        -out "$d/ca.crt" -days 2 -subj "/CN=tesvar demo CA" \
        -addext basicConstraints=critical,CA:true -addext keyUsage=keyCertSign,cRLSign 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$d/server.ext"
    printf 'extendedKeyUsage=clientAuth\n' >"$d/client.ext"
    for who in server client; do
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$d/$who.key" \
            -out "$d/$who.csr" -subj "/CN=demo $who" 2>/dev/null
        openssl x509 -req -in "$d/$who.csr" -CA "$d/ca.crt" -CAkey "$d/ca.key" -CAcreateserial \
            -days 2 -extfile "$d/$who.ext" -out "$d/$who.crt" 2>/dev/null
    done
    chmod 600 "$d"/*.key
}

stop_peers()
{
    local rc=$?
    local pid
    for pid in ${SECOND_PID:-} $SELECTOR_PID $SERVER_PID; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${SECOND_PID:-} $SELECTOR_PID $SERVER_PID; do
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "${DEMO_SECONDS:-}" ] && [ -f "$WORK/selector.log" ]; then
        echo "---- selector"
        cat "$WORK/selector.log"
    fi
    rm -rf "$WORK"
    exit $rc
}

case ${DEMO_STAGE:-} in
    "") stage_outer "$@" ;;
    netns) stage_netns "$@" ;;
    run) stage_run "$@" ;;
esac
