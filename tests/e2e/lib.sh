#!/usr/bin/env bash
# Helpers for the end-to-end tests: the real program under Xvfb, driven with xdotool.
# Source this file, then:
#   e2e_need_tools                 exits 77 (skipped) when Xvfb or xdotool is missing
#   e2e_start_x                    starts Xvfb on a free display and exports DISPLAY
#   e2e_start_app PROGRAM [ARGS]   starts the program (in the current directory) with
#                                  XDG_CONFIG_HOME=$E2E_CONFIG; sets E2E_APP_PID
#   e2e_wait_window TITLE          prints the id of the window titled exactly TITLE
#   e2e_geometry WINDOW            prints "X Y WIDTH HEIGHT" of a window
#   e2e_keys WINDOW KEY...         focuses the window and presses the keys (xdotool names)
#   e2e_type WINDOW TEXT           focuses the window and types the text
#   e2e_editor_text WINDOW         prints the editor's text (select all, copy, read the
#                                  clipboard; needs xclip)
#   e2e_wait_exit [SECONDS]        waits for the program to end; returns its exit status
#   e2e_fail MESSAGE               prints the message and exits 1
# E2E_WORK is a fresh folder removed at exit; E2E_CONFIG (inside it) is the
# configuration folder the program sees. Everything started here is stopped at exit.
set -euo pipefail

E2E_WORK=$(mktemp -d)
E2E_CONFIG=$E2E_WORK/config
mkdir -p "$E2E_CONFIG"
E2E_XVFB_PID=
E2E_APP_PID=

e2e_cleanup() {
    if [[ -n $E2E_APP_PID ]] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
        kill "$E2E_APP_PID" 2>/dev/null || true
        wait "$E2E_APP_PID" 2>/dev/null || true
    fi
    if [[ -n $E2E_XVFB_PID ]]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    [[ -n ${E2E_KEEP:-} ]] || rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_need_tools() {
    local tool
    for tool in Xvfb xdotool "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

e2e_start_x() {
    local display
    for display in $(seq 90 190); do
        [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]] && continue
        Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
        E2E_XVFB_PID=$!
        local tries
        for tries in $(seq 50); do
            if DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$display"
                return 0
            fi
            kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        # Another server took the display first: try the next one.
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
        E2E_XVFB_PID=
    done
    e2e_fail "no display for Xvfb"
}

e2e_start_app() {
    XDG_CONFIG_HOME=$E2E_CONFIG QT_QPA_PLATFORM=xcb "$@" >>"$E2E_WORK/app.log" 2>&1 &
    E2E_APP_PID=$!
}

e2e_wait_window() {
    local title=$1 id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n 1) ||
        e2e_fail "no window titled \"$title\" appeared"
    [[ -n $id ]] || e2e_fail "no window titled \"$title\" appeared"
    echo "$id"
}

e2e_geometry() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

e2e_keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

e2e_type() {
    xdotool windowfocus --sync "$1"
    xdotool type --delay 20 "$2"
}

e2e_editor_text() {
    command -v xclip >/dev/null || e2e_fail "xclip is needed to read the editor's text"
    e2e_keys "$1" ctrl+a ctrl+c
    sleep 0.2
    xclip -selection clipboard -o
}

e2e_wait_exit() {
    local seconds=${1:-10} status=0 i
    for i in $(seq $((seconds * 10))); do
        kill -0 "$E2E_APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$E2E_APP_PID" 2>/dev/null && e2e_fail "the program did not end within ${seconds}s"
    wait "$E2E_APP_PID" || status=$?
    E2E_APP_PID=
    return "$status"
}
