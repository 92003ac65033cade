#!/usr/bin/env bash
# The real program under Xvfb: text typed into the editor, Ctrl+E, a key and Enter give a
# block that the independent reference implementation decodes to the typed lines;
# Ctrl+D, the key and Enter give the lines back below the label and stamp lines. A block
# made by the reference implementation and pasted into the editor decrypts too, and no
# scratch file is left in the current directory.
# Usage: armour_commands.sh PATH-TO-VORN
set -euo pipefail
vorn=$(realpath "$1")
reference=$(realpath "$(dirname "$0")/../reference")
source "$(dirname "$0")/lib.sh"
e2e_need_tools xdpyinfo xclip python3
e2e_start_x
cd "$E2E_WORK"

# What the reference implementation makes of a block: its decoded lines, one a line,
# after the outcome.
reference_decrypt() {
    PYTHONPATH=$reference python3 -c '
import sys, vorn_reference as v
outcome, lines = v.decrypt(sys.stdin.buffer.read(), sys.argv[1].encode())
print(outcome)
for line in lines: print(line.decode("utf-8"))' "$1"
}

# Runs an armour command: the shortcut, the key in a fresh key dialog, Enter; then waits
# until the editor's text begins with `expected_start`; prints the text (command
# substitution drops its final line breaks).
run_command() {
    local window=$1 shortcut=$2 key=$3 expected_start=$4 dialog text i
    e2e_keys "$window" "$shortcut"
    dialog=$(e2e_wait_window "Key entry")
    [[ -n $key ]] && e2e_type "$dialog" "$key"
    e2e_keys "$dialog" Return
    for i in $(seq 50); do
        text=$(e2e_editor_text "$window")
        if [[ $text == "$expected_start"* ]]; then
            printf '%s' "$text"
            return 0
        fi
        sleep 0.2
    done
    e2e_fail "after $shortcut the editor holds: $text"
}

no_scratch_files() {
    local left
    left=$(ls "$E2E_WORK" | grep '\.tmp$' || true)
    [[ -z $left ]] || e2e_fail "scratch files left behind: $left"
}

e2e_start_app "$vorn"
window=$(e2e_wait_window Vorn)
e2e_type "$window" "Meet me at noon."
e2e_keys "$window" Return
e2e_type "$window" "Bring the map"

block=$(run_command "$window" ctrl+e "hidden key" "VORN start--")
no_scratch_files
expected=$'ok\nProvenmarks'
decoded=$(printf '%s\n' "$block" | reference_decrypt "hidden key")
[[ $(head -n 2 <<<"$decoded") == "$expected" ]] || e2e_fail "reference reads: $decoded"
[[ $(tail -n +4 <<<"$decoded") == $'Meet me at noon.\nBring the map' ]] ||
    e2e_fail "reference reads the text lines as: $(tail -n +4 <<<"$decoded")"

text=$(run_command "$window" ctrl+d "hidden key" "Provenmarks")
no_scratch_files
[[ $(sed -n 2p <<<"$text") =~ ^.{19}$ ]] || e2e_fail "no stamp line: $text"
[[ $(tail -n +3 <<<"$text") == $'Meet me at noon.\nBring the map' ]] ||
    e2e_fail "decrypted text lines: $(tail -n +3 <<<"$text")"

# A block from the reference implementation, pasted over the editor's text.
PYTHONPATH=$reference python3 -c '
import sys, vorn_reference as v
sys.stdout.buffer.write(v.encrypt([b"made elsewhere", "Grüße aus Köln".encode()],
                                  b"other key", b"12.12.26 - 16:09:24", seed=5))' |
    xclip -selection clipboard -i
e2e_keys "$window" ctrl+a ctrl+v
text=$(run_command "$window" ctrl+d "other key" "Provenmarks")
no_scratch_files
[[ $text == $'Provenmarks\n12.12.26 - 16:09:24\nmade elsewhere\nGrüße aus Köln' ]] ||
    e2e_fail "the reference block decrypted to: $text"

# The same block as a reply quotes it, with blanks that a mail program added at the ends
# of the lines: it decrypts exactly.
PYTHONPATH=$reference python3 -c '
import sys, vorn_reference as v
block = v.encrypt([b"quoted and padded"], b"other key", b"12.12.26 - 16:09:24", seed=5, eol=b"\n")
sys.stdout.buffer.write(b"Ann wrote:\n" + b"".join(b"> " + l + b"  \n" for l in block.split(b"\n")[:-1]))' |
    xclip -selection clipboard -i
e2e_keys "$window" ctrl+a ctrl+v
text=$(run_command "$window" ctrl+d "other key" "Provenmarks")
no_scratch_files
[[ $text == $'Provenmarks\n12.12.26 - 16:09:24\nquoted and padded' ]] ||
    e2e_fail "the quoted block decrypted to: $text"

# A block with ten code characters lost cannot be read: the information box says so and
# the editor keeps the block.
damaged=$(PYTHONPATH=$reference python3 -c '
import sys, vorn_reference as v
lines = v.encrypt([b"lost on the way"], b"other key", b"12.12.26 - 16:09:24", seed=5,
                  eol=b"\n").split(b"\n")
lines[2] = lines[2][:20] + lines[2][30:]
sys.stdout.buffer.write(b"\n".join(lines))')
printf '%s' "$damaged" | xclip -selection clipboard -i
e2e_keys "$window" ctrl+a ctrl+v
e2e_keys "$window" ctrl+d
dialog=$(e2e_wait_window "Key entry")
e2e_type "$dialog" "other key"
e2e_keys "$dialog" Return
box=$(e2e_wait_window "Information")
e2e_keys "$box" Return
sleep 0.5
text=$(e2e_editor_text "$window")
[[ $text == "$damaged"* ]] || e2e_fail "after the damaged block the editor holds: $text"
no_scratch_files

e2e_keys "$window" ctrl+q
e2e_wait_exit || e2e_fail "the program ended with status $?"
no_scratch_files
echo "PASS"
