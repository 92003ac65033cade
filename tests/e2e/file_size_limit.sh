#!/usr/bin/env bash
# The real program under a file-size limit (ulimit -f): encrypting a text whose scratch
# files outgrow the limit must not end the program by SIGXFSZ. The write fails, the
# error box comes up over the window, and after it is closed the editor still holds
# the text.
# Usage: file_size_limit.sh PATH-TO-VORN
set -euo pipefail
vorn=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_need_tools xdpyinfo xclip python3
e2e_start_x
cd "$E2E_WORK"

# The number of visible windows titled exactly "Vorn": the main window, and the error box.
vorn_windows() {
    xdotool search --onlyvisible --name '^Vorn$' 2>/dev/null | wc -l
}

# 8 KiB of text against a limit of 4 KiB: the payload alone is twice the text's size.
text=$(python3 -c 'print("\n".join("line %03d of the text that must survive" % i for i in range(200)))')
printf '%s' "$text" | xclip -selection clipboard -i

e2e_start_app bash -c 'ulimit -f 4 && exec "$0"' "$vorn"
window=$(e2e_wait_window Vorn)
e2e_keys "$window" ctrl+v
[[ $(e2e_editor_text "$window") == "$text" ]] || e2e_fail "the pasted text did not arrive"

e2e_keys "$window" ctrl+e
dialog=$(e2e_wait_window "Key entry")
e2e_type "$dialog" "limit"
e2e_keys "$dialog" Return

for i in $(seq 100); do
    kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended during Encrypt: $(cat "$E2E_WORK/app.log")"
    [[ $(vorn_windows) -ge 2 ]] && break
    sleep 0.1
done
[[ $(vorn_windows) -ge 2 ]] || e2e_fail "no error box came up"
box=$(xdotool search --onlyvisible --name '^Vorn$' | grep -v "^$window\$" | head -n 1)
e2e_keys "$box" Return
for i in $(seq 50); do
    [[ $(vorn_windows) -eq 1 ]] && break
    sleep 0.1
done
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended after the error box"
[[ $(e2e_editor_text "$window") == "$text" ]] || e2e_fail "the editor lost its text"
left=$(ls "$E2E_WORK" | grep '\.tmp$' || true)
[[ -z $left ]] || e2e_fail "scratch files left behind: $left"
echo "PASS"
