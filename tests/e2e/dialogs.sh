#!/usr/bin/env bash
# The real program's small dialogs under a window manager: Key entry, About Vorn and the
# Information box are fixed dialogs whose hints ask for a close box only, transient for
# the main window and centred on the screen; a window manager that minimizes one anyway
# gets it back at once, main window included. Screenshots of each, and of the main
# window after Encrypt, go to the screenshot folder.
# Usage: dialogs.sh PATH-TO-VORN
set -euo pipefail
vorn=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_need_tools xdpyinfo xwininfo xclip
e2e_start_x
cd "$E2E_WORK"

read -r screen_width screen_height < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\).*/\1 \2/p')

# WM_STATE of a window: Normal, Iconic or Withdrawn.
wm_state() {
    xprop -id "$1" WM_STATE | sed -n 's/.*window state: *//p'
}

# Checks the dialog's hints, its owner, its place, and that it cannot stay minimized.
check_dialog() {
    local dialog=$1 name=$2 hints functions decorations owner x y width height dx dy i
    hints=$(xprop -id "$dialog" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ,)
    read -r _ functions decorations _ <<<"$hints"
    # Motif: functions 0x8 minimize, 0x10 maximize; decorations 0x20, 0x40 the same.
    ((functions & 0x18)) && e2e_fail "$name: hints allow minimize or maximize: $hints"
    ((decorations & 0x60)) && e2e_fail "$name: hints ask for minimize or maximize boxes: $hints"
    ((functions & 0x20)) || e2e_fail "$name: hints give no close box: $hints"
    xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE &&
        e2e_fail "$name: the window manager offers maximize"
    owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | sed -n 's/.*# //p')
    [[ -n $owner && $((owner)) == "$window" ]] ||
        e2e_fail "$name: transient for '$owner', not the main window $window"
    read -r x y width height < <(e2e_geometry "$dialog")
    dx=$((x + width / 2 - screen_width / 2))
    dy=$((y + height / 2 - screen_height / 2))
    ((dx * dx + dy * dy <= 16 * 16)) ||
        e2e_fail "$name: centred off the screen's centre by $dx,$dy"
    xdotool windowminimize "$dialog"
    for i in $(seq 30); do
        [[ $(wm_state "$dialog") == Normal && $(wm_state "$window") == Normal ]] && return 0
        sleep 0.1
    done
    e2e_fail "$name: minimized, it stays $(wm_state "$dialog"), the main window $(wm_state "$window")"
}

e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
e2e_type "$window" "A short letter"

# Encrypt: the key dialog, then the main window with the block and "Encryption done".
e2e_keys "$window" ctrl+e
dialog=$(e2e_wait_window "Key entry")
e2e_type "$dialog" "key"
sleep 0.3
check_dialog "$dialog" "Key entry"
e2e_screenshot key-dialog
e2e_keys "$dialog" Return
for i in $(seq 50); do
    [[ $(e2e_editor_text "$window") == "VORN start--"* ]] && break
    sleep 0.2
done
xdotool mousemove 1000 700
e2e_keys "$window" ctrl+End
sleep 0.3
e2e_screenshot main-window-after-encrypt

# Help > About...
e2e_keys "$window" alt+h a
about=$(e2e_wait_window "About Vorn")
sleep 0.3
check_dialog "$about" "About Vorn"
e2e_screenshot about-box
e2e_keys "$about" Return

# Decrypt on a text with no block: the Information box.
e2e_keys "$window" ctrl+Delete
e2e_type "$window" "no block here"
e2e_keys "$window" ctrl+d
dialog=$(e2e_wait_window "Key entry")
e2e_keys "$dialog" Return
box=$(e2e_wait_window "Information")
sleep 0.3
check_dialog "$box" "Information"
e2e_screenshot information-box
e2e_keys "$box" Return

e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
echo "PASS"
