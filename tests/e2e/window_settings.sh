#!/usr/bin/env bash
# The real program under Xvfb and a window manager: the first run opens at (10, 10), 420 x 290 and Ctrl+Q
# writes vorn.ini; a moved and resized window comes back where it was; lines of the file
# that the program does not know survive; max=1 opens it maximized.
# Usage: window_settings.sh PATH-TO-VORN
set -euo pipefail
vorn=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_need_tools xdpyinfo xwininfo
e2e_start_x
ini=$E2E_CONFIG/vorn.ini
cd "$E2E_WORK"

# First run, empty configuration folder.
e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
[[ $(e2e_geometry "$window") == "10 10 420 290" ]] ||
    e2e_fail "first run placed at $(e2e_geometry "$window")"
e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
expected=$'[wstate]\nmax=0\nleft=10\ntop=10\nheight=290\nwidth=420'
[[ $(cat "$ini") == "$expected" ]] || e2e_fail "first vorn.ini: $(cat "$ini")"
[[ $(ls "$E2E_WORK" | grep -c '\.tmp$' || true) == 0 ]] || e2e_fail "files left behind"

# A file with lines of its own; the window is moved and resized before Ctrl+Q.
printf '; kept comment\r\n[other]\r\nkey=value\r\n[wstate]\nmax=0\nleft=50\ntop=60\nheight=300\nwidth=500\nextra=1\n[last]\nx=y' >"$ini"
e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
[[ $(e2e_geometry "$window") == "50 60 500 300" ]] ||
    e2e_fail "second run placed at $(e2e_geometry "$window")"
# The program's window asks the window manager to keep its inner part in place, so the
# position and size asked for here are the inner ones of an outer (70, 80), 480 x 320.
read -r left right top bottom < <(e2e_frame "$window")
xdotool windowmove --sync "$window" $((70 + left)) $((80 + top))
xdotool windowsize --sync "$window" $((480 - left - right)) $((320 - top - bottom))
sleep 0.3
e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
expected=$'; kept comment\r\n[other]\r\nkey=value\r\n[wstate]\nmax=0\nleft=70\ntop=80\nheight=320\nwidth=480\nextra=1\n[last]\nx=y'
[[ $(cat "$ini") == "$expected" ]] || e2e_fail "second vorn.ini: $(cat -A "$ini")"

# The placement comes back.
e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
[[ $(e2e_geometry "$window") == "70 80 480 320" ]] ||
    e2e_fail "third run placed at $(e2e_geometry "$window")"
e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"

# Maximized: the next close says so again.
sed -i 's/^max=0/max=1/' "$ini"
e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ ||
    e2e_fail "not opened maximized: $(xprop -id "$window" _NET_WM_STATE)"
e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
grep -q '^max=1$' "$ini" || e2e_fail "maximized close wrote: $(cat "$ini")"
echo "PASS"
