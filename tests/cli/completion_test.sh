#!/bin/bash
# Checks the bash completion of vorn-armour: calls its function the way bash does on
# TAB, with COMP_WORDS split as bash splits the line, and compares COMPREPLY. Runs
# once in a bare bash and once with bash-completion loaded (the function takes its
# file names from bash-completion's _filedir when that is there).
#
# Usage: completion_test.sh COMPLETION_FILE VORN_ARMOUR

completion_file=$(realpath -- "$1") || exit 2
binary=$(realpath -- "$2") || exit 2
export LC_ALL=C

folder=$(mktemp -d) || exit 2
trap 'rm -rf "$folder"' EXIT
# Key files to complete: a name with a blank, and a folder to go into.
mkdir "$folder/sub"
touch "$folder/a b.key" "$folder/key.txt" "$folder/sub/inner.key"
cd "$folder" || exit 2
HOME=$folder

# The options each synopsis line of `vorn-armour --help` shows, as "WHAT OPTION"
# lines: WHAT is the command, or "top" for a line without one (vorn-armour --help).
# A synopsis may go on over indented lines that start with "[".
usage_options() {
    local line what='' option
    while IFS= read -r line; do
        if [[ $line =~ ^(Usage:)?\ *vorn-armour\ (.*) ]]; then
            what=${BASH_REMATCH[2]%% *}
            [[ $what == -* ]] && what=top
        elif ! [[ $what && $line =~ ^\ +\[ ]]; then
            what=
        fi
        [[ $what ]] || continue
        for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$line"); do
            echo "$what $option"
        done
    done
}

usage=$("$binary" --help) || { echo "FAIL: vorn-armour --help exits with $?"; exit 1; }
program_options=$(usage_options <<<"$usage")

run_cases() {
    local mode=$1 failures=0 compopt_args

    # compopt works only while bash completes a line; here it records what was asked.
    compopt() { local IFS=' '; compopt_args+=" $*"; }

    # Sets COMP_* for the line made of WORDS (the last is the word the cursor ends)
    # and calls the completion; "=" words are glued to their neighbours, as bash
    # splits "--key-file=x" at "=" with its default COMP_WORDBREAKS.
    complete_words() {
        local word before='' line=''
        for word in "$@"; do
            if [[ $word == = || $before == = ]]; then line+=$word; else line+=${line:+ }$word; fi
            before=$word
        done
        COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE=$line COMP_POINT=${#line}
        COMP_TYPE=9 COMP_KEY=9 compopt_args='' COMPREPLY=()
        _vorn_armour vorn-armour "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    }

    # check WORDS... offers REPLIES...: the replies, in any order. With "offers-files"
    # the replies are file names, which readline must be told to quote.
    check() {
        local words=() expected=() files=
        while (($#)) && [[ $1 != offers* ]]; do words+=("$1"); shift; done
        [[ $1 == offers-files ]] && files=1
        shift
        expected=("$@")
        complete_words "${words[@]}"
        local got want
        got="${#COMPREPLY[@]}:$(printf '%s\n' "${COMPREPLY[@]}" | sort)"
        want="${#expected[@]}:$(printf '%s\n' "${expected[@]}" | sort)"
        if [[ $got != "$want" ]]; then
            printf 'FAIL (%s): %s\n  expected: %s\n  got:      %s\n' "$mode" "$COMP_LINE" \
                "$(printf '[%s] ' "${expected[@]}")" "$(printf '[%s] ' "${COMPREPLY[@]}")"
            ((++failures))
        elif [[ $files && $compopt_args != *"-o filenames"* ]]; then
            printf 'FAIL (%s): %s\n  file names without compopt -o filenames\n' "$mode" "$COMP_LINE"
            ((++failures))
        fi
    }

    # The first word: a command or a top-level option.
    check vorn-armour ''                           offers encrypt decrypt --help --version
    check vorn-armour enc                          offers encrypt
    check vorn-armour --                           offers --help --version
    check vorn-armour --help ''                    offers
    check vorn-armour sign ''                      offers

    # Each command's own options, less those already given.
    check vorn-armour encrypt ''                   offers --key-file --stamp --seed --crlf
    check vorn-armour decrypt ''                   offers --key-file --full --salvage
    check vorn-armour decrypt --s                  offers --salvage
    check vorn-armour encrypt --crlf --            offers --key-file --stamp --seed
    check vorn-armour decrypt --full --salvage ''  offers --key-file
    check vorn-armour decrypt --key-file k ''      offers --full --salvage
    check vorn-armour encrypt --key-file = k ''    offers --stamp --seed --crlf
    check vorn-armour encrypt --crlf =             offers

    # File names after --key-file, whole even with a blank; folders to go into.
    # (Words typed with quotes, 'a b or a\ b, are left out: compgen reads through the
    # quotes only while bash completes a line, not when called as here.)
    check vorn-armour encrypt --key-file ''        offers-files 'a b.key' key.txt sub
    check vorn-armour encrypt --key-file a         offers-files 'a b.key'
    check vorn-armour decrypt --key-file sub/      offers-files sub/inner.key
    # shellcheck disable=SC2088  # a ~ as typed, which the shell expands later
    check vorn-armour encrypt --key-file '~/k'     offers-files '~/key.txt'
    # "--key-file=": bash makes "=" a word of its own, then the value follows.
    check vorn-armour encrypt --key-file =         offers-files 'a b.key' key.txt sub
    check vorn-armour decrypt --key-file = s       offers-files sub
    # No ~ is expanded after "=", so the name starts from the home folder there.
    # shellcheck disable=SC2088
    check vorn-armour encrypt --key-file = '~/k'   offers-files "$folder/key.txt"
    # With "=" taken out of COMP_WORDBREAKS the whole "--key-file=x" is one word, and
    # the names replace all of it; a folder gets its "/" here.
    check vorn-armour encrypt --key-file=a         offers-files '--key-file=a b.key'
    check vorn-armour encrypt --key-file=s         offers-files '--key-file=sub/'

    # Free text and a number: nothing to offer.
    check vorn-armour encrypt --stamp ''           offers
    check vorn-armour encrypt --stamp =            offers
    check vorn-armour encrypt --seed ''            offers
    check vorn-armour encrypt --stamp=1            offers

    # Every option vorn-armour --help shows is completed where it shows it, and a
    # command is offered nothing that its synopsis lacks.
    local what
    for what in top encrypt decrypt; do
        local shown offered
        shown=$(sed -n "s/^$what //p" <<<"$program_options" | sort)
        if [[ -z $shown ]]; then
            printf 'FAIL (%s): no options found for %s in vorn-armour --help\n' "$mode" "$what"
            ((++failures))
            continue
        fi
        if [[ $what == top ]]; then complete_words vorn-armour --; else complete_words vorn-armour "$what" --; fi
        offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
        local missing extra=
        missing=$(comm -23 <(echo "$shown") <(echo "$offered"))
        [[ $what == top ]] || extra=$(comm -13 <(echo "$shown") <(echo "$offered"))
        if [[ $missing || $extra ]]; then
            printf 'FAIL (%s): completion for %s\n' "$mode" "$what"
            [[ $missing ]] && printf '  shown by --help, not offered: %s\n' "${missing//$'\n'/ }"
            [[ $extra ]] && printf '  offered, not shown by --help: %s\n' "${extra//$'\n'/ }"
            ((++failures))
        fi
    done

    echo "$mode: $failures failed"
    ((failures == 0))
}

status=0
(
    # shellcheck source=/dev/null
    . "$completion_file"
    run_cases "without bash-completion"
) || status=1

bash_completion=/usr/share/bash-completion/bash_completion
if [[ -f $bash_completion ]]; then
    (
        # shellcheck source=/dev/null
        . "$bash_completion"
        declare -F _filedir >/dev/null || { echo "FAIL: $bash_completion defines no _filedir"; exit 1; }
        # shellcheck source=/dev/null
        . "$completion_file"
        run_cases "with bash-completion"
    ) || status=1
else
    echo "not run with bash-completion: $bash_completion is missing"
fi
exit $status
