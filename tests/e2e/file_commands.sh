#!/usr/bin/env bash
# The real program under Xvfb and a window manager: a text saved with Ctrl+S through the
# save dialog is written with CR LF line ends and comes back unchanged with Ctrl+O after
# Ctrl+Del emptied the editor; the file names are typed and confirmed with Enter while
# the name field's completion list is up, and the keys typed next all reach the editor;
# F1 opens the Help Topics window showing the guide's first page; Help > About... shows
# the about box, which Enter closes.
# Usage: file_commands.sh PATH-TO-VORN
set -euo pipefail
vorn=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_need_tools xdpyinfo xclip
e2e_start_x
cd "$E2E_WORK"
# The help window keeps its copy of the help and its search index in the cache folder.
export XDG_CACHE_HOME=$E2E_WORK/cache

# Types a full path into the file dialog titled $1 (its name field has the focus) and
# confirms it with Enter, as users do: typing opens the name field's completion list,
# and Enter goes to it. $3, when given, names a screenshot of the dialog before Enter.
# Afterwards nothing of the dialog may stay on the screen.
answer_file_dialog() {
    local dialog
    dialog=$(e2e_wait_window "$1")
    e2e_type "$dialog" "$2"
    sleep 0.5
    [[ -n ${3:-} ]] && e2e_screenshot "$3"
    xdotool key --clearmodifiers Return
    wait_gone "$1"
    sleep 0.3
    local shown
    shown=$(xdotool search --onlyvisible --name '.*' | wc -l)
    [[ $shown -le $windows_before ]] ||
        e2e_fail "after \"$1\" closed, $shown windows are on the screen, not $windows_before"
}

# Types text into the main window and checks that the editor got every key of it.
editor_gets_every_key() {
    local text
    xdotool type --delay 20 "$1"
    sleep 0.3
    text=$(e2e_editor_text "$window")
    [[ $text == *"$1"* ]] || e2e_fail "typed \"$1\" after a file dialog, the editor holds: $text"
    e2e_keys "$window" ctrl+z
}

wait_gone() {
    local i
    for i in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    e2e_fail "the window \"$1\" did not close"
}

e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
# The windows on the screen with the main window alone.
windows_before=$(xdotool search --onlyvisible --name '.*' | wc -l)
e2e_type "$window" "Round trip through a file"
e2e_keys "$window" Return
e2e_type "$window" "Zweite Zeile, second line"

# A file whose name begins alike, so that the completion list shows in Save As too.
: >"$E2E_WORK/saved-before.txt"
e2e_keys "$window" ctrl+s
answer_file_dialog "Save As" "$E2E_WORK/saved"
editor_gets_every_key "XYZ"
for i in $(seq 50); do
    [[ -s $E2E_WORK/saved.txt ]] && break
    sleep 0.1
done
expected=$'Round trip through a file\r\nZweite Zeile, second line'
[[ $(cat "$E2E_WORK/saved.txt") == "$expected" ]] ||
    e2e_fail "saved bytes: $(od -c "$E2E_WORK/saved.txt" | head -n 5)"

e2e_keys "$window" ctrl+Delete
[[ -z $(e2e_editor_text "$window" 2>/dev/null) ]] || e2e_fail "Ctrl+Del left text in the editor"
e2e_keys "$window" ctrl+o
answer_file_dialog "Open" "$E2E_WORK/saved.txt" open-dialog
editor_gets_every_key "XYZ"
for i in $(seq 50); do
    text=$(e2e_editor_text "$window")
    [[ -n $text ]] && break
    sleep 0.2
done
[[ $text == $'Round trip through a file\nZweite Zeile, second line' ]] ||
    e2e_fail "opened again, the editor holds: $text"

# F1: the Help Topics window with the guide's first page beside its three pages.
e2e_keys "$window" F1
help=$(e2e_wait_window "Help Topics")
read -r hx hy hwidth hheight < <(e2e_geometry "$help")
# The page lies right of the Contents, Index and Search pages; click into it, copy it.
xdotool mousemove --sync $((hx + hwidth - 150)) $((hy + hheight / 2)) click 1
for i in $(seq 20); do
    page=$(e2e_editor_text "$help")
    [[ $page == *"Getting started"* ]] && break
    sleep 0.2
done
[[ $page == *"Getting started"*"not encryption in the cryptographic sense"* ]] ||
    e2e_fail "the help window shows: ${page:0:300}"

# Help > About... by its access keys.
e2e_keys "$window" alt+h a
about=$(e2e_wait_window "About Vorn")
e2e_keys "$about" Return
wait_gone "About Vorn"

e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
echo "PASS"
