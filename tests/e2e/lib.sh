#!/usr/bin/env bash
# Helpers for the end-to-end tests: the real program under Xvfb and the Openbox window
# manager, driven with xdotool, so windows get frames, placement and hints as on a desktop.
# Source this file, then:
#   e2e_need_tools                 exits 77 (skipped) when Xvfb, xdotool or openbox is missing
#   e2e_start_x                    starts Xvfb on a free display, exports DISPLAY and starts
#                                  Openbox on it
#   e2e_start_app PROGRAM [ARGS]   starts the program (in the current directory) with
#                                  XDG_CONFIG_HOME=$E2E_CONFIG; sets E2E_APP_PID
#   e2e_wait_window TITLE          prints the id of the window titled exactly TITLE
#   e2e_geometry WINDOW            prints "X Y WIDTH HEIGHT" of a window's outer rectangle,
#                                  frame included
#   e2e_frame WINDOW               prints the frame's "LEFT RIGHT TOP BOTTOM" widths
#   e2e_keys WINDOW KEY...         focuses the window and presses the keys (xdotool names)
#   e2e_type WINDOW TEXT           focuses the window and types the text
#   e2e_editor_text WINDOW         prints the editor's text (select all, copy, read the
#                                  clipboard; needs xclip)
#   e2e_wait_exit [SECONDS]        waits for the program to end; returns its exit status
#   e2e_screenshot NAME            saves the screen as NAME.png in the screenshot folder
#   e2e_fail MESSAGE               prints the message, saves the screen as
#                                  failed-SCRIPT.png and exits 1
# E2E_WORK is a fresh folder removed at exit; E2E_CONFIG (inside it) is the
# configuration folder the program sees. Screenshots go to $E2E_SCREENSHOTS (the build's
# screenshots folder when run by CTest), else into a folder that is kept and printed.
# Everything started here is stopped at exit.
set -euo pipefail

E2E_WORK=$(mktemp -d)
E2E_CONFIG=$E2E_WORK/config
mkdir -p "$E2E_CONFIG"
E2E_XVFB_PID=
E2E_WM_PID=
E2E_APP_PID=
E2E_SCRIPT=$(basename "$0" .sh)
# A failure screenshot left by an earlier run of this script would mislead.
[[ -n ${E2E_SCREENSHOTS:-} ]] && rm -f "$E2E_SCREENSHOTS/failed-$E2E_SCRIPT.png"

e2e_cleanup() {
    if [[ -n $E2E_APP_PID ]] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
        kill "$E2E_APP_PID" 2>/dev/null || true
        wait "$E2E_APP_PID" 2>/dev/null || true
    fi
    if [[ -n $E2E_WM_PID ]]; then
        kill "$E2E_WM_PID" 2>/dev/null || true
        wait "$E2E_WM_PID" 2>/dev/null || true
    fi
    if [[ -n $E2E_XVFB_PID ]]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    [[ -n ${E2E_KEEP:-} ]] || rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

e2e_screenshot_folder() {
    if [[ -z ${E2E_SCREENSHOTS:-} ]]; then
        E2E_SCREENSHOTS=$(mktemp -d -t vorn-screenshots.XXXXXX)
        echo "screenshots in $E2E_SCREENSHOTS" >&2
    fi
    mkdir -p "$E2E_SCREENSHOTS"
    echo "$E2E_SCREENSHOTS"
}

e2e_screenshot() {
    local folder
    folder=$(e2e_screenshot_folder)
    E2E_SCREENSHOTS=$folder
    import -window root "$folder/$1.png" 2>/dev/null ||
        echo "could not save the screenshot $1.png" >&2
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${DISPLAY:-} ]] && command -v import >/dev/null; then
        e2e_screenshot "failed-$E2E_SCRIPT"
        echo "the screen at the failure: $E2E_SCREENSHOTS/failed-$E2E_SCRIPT.png" >&2
    fi
    exit 1
}

e2e_need_tools() {
    local tool
    for tool in Xvfb xdotool openbox xprop import "$@"; do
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
            # Our own server must answer, not one another test started on that display.
            if DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && sleep 0.2 &&
                kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
                export DISPLAY=":$display"
                e2e_start_wm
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

# Openbox with its default configuration; it manages windows once it has named itself
# on the root window.
e2e_start_wm() {
    openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    local tries
    for tries in $(seq 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        kill -0 "$E2E_WM_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$E2E_WORK/openbox.log" >&2
    e2e_fail "the window manager did not start"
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

e2e_frame() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    echo "${extents:-0 0 0 0}"
}

e2e_geometry() {
    local x y width height left right top bottom
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    height=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    read -r left right top bottom < <(e2e_frame "$1")
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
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
    # An empty editor copies nothing, so the clipboard is emptied first.
    printf '' | xclip -selection clipboard -i >/dev/null 2>&1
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
