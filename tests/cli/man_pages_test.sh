#!/usr/bin/env bash
# Checks the built manual pages as man shows them:
#   man_pages_test.sh BUILD_DIR VORN_ARMOUR
# Each page renders without a warning, names the version of the build and holds its
# sections. The vorn-armour page has an entry in OPTIONS for every option that
# `vorn-armour --help` lists, and its EXIT STATUS says for each status what the README's
# exit status table says, so neither can change without the page.
# The version is the one `vorn-armour --version` prints. Exits 77 (skipped) when man is
# not installed.
set -u

build=$1
armour=$2

if ! command -v man >/dev/null 2>&1; then
    echo "man is not installed (Debian package man-db): the manual pages are not checked"
    exit 77
fi
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md

export LC_ALL=C.UTF-8 MANWIDTH=80
unset MAN_KEEP_FORMATTING MANOPT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The lines of section $1 (a heading at the left margin) of the rendered page on stdin,
# without the heading.
section() {
    awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name); next } inside'
}

# Whitespace runs as one blank, none at either end.
squeeze() {
    tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version_line=$("$armour" --version 2>/dev/null) || {
    echo "FAIL: vorn-armour --version failed"
    exit 1
}
version=${version_line#vorn-armour }
if [[ $version_line != "vorn-armour $version" || -z $version || $version == *" "* ]]; then
    echo "FAIL: vorn-armour --version printed '$version_line', not 'vorn-armour VERSION'"
    exit 1
fi

# Each page and the sections it must hold.
declare -A sections=(
    [vorn]="NAME|SYNOPSIS|DESCRIPTION|FILES|SECURITY|SEE ALSO"
    [vorn-armour]="NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|EXAMPLES|FILES|SECURITY|SEE ALSO"
)
for page in vorn vorn-armour; do
    file=$build/man/$page.1.gz
    if [[ ! -f $file ]]; then
        fail "$file was not built"
        continue
    fi
    man --warnings -l "$file" >"$tmp/$page.txt" 2>"$tmp/$page.err"
    status=$?
    [[ $status -eq 0 ]] || fail "man -l $file exited with status $status"
    if [[ -s $tmp/$page.err ]]; then
        fail "man --warnings -l $file warned:"
        cat "$tmp/$page.err"
    fi
    # The footer line starts with the version at the left margin.
    grep -q "^Vorn ${version//./\\.} " "$tmp/$page.txt" ||
        fail "$page(1) does not show the version: no footer 'Vorn $version'"
    IFS='|' read -r -a wanted <<<"${sections[$page]}"
    for name in "${wanted[@]}"; do
        grep -qx "$name" "$tmp/$page.txt" || fail "$page(1) has no section $name"
    done
done

page=$tmp/vorn-armour.txt
if [[ -f $page ]]; then
    # Options: each --name of the usage text has its own entry in OPTIONS, an indented
    # line that starts with the option (one entry may name several: "--help, -h").
    if ! "$armour" --help >"$tmp/usage.txt"; then
        fail "vorn-armour --help failed"
    fi
    grep -oE -- '--[a-z][a-z-]*' "$tmp/usage.txt" | sort -u >"$tmp/usage-options"
    [[ -s $tmp/usage-options ]] || fail "no --option found in the output of vorn-armour --help"
    section OPTIONS <"$page" | grep -E '^ {7}-' | grep -oE -- '--[a-z][a-z-]*' |
        sort -u >"$tmp/page-options"
    while read -r option; do
        grep -qx -- "$option" "$tmp/page-options" ||
            fail "vorn-armour --help lists $option, but OPTIONS of vorn-armour(1) does not"
    done <"$tmp/usage-options"

    # Exit statuses: the README table's rows ("| 1 | meaning |") against the page's
    # entries (the status alone on a line, its meaning indented below it).
    awk '/^Exit status:/ { table = 1; next }
         table && /^\|/ { rows = 1 }
         table && rows && !/^\|/ { exit }
         table && /^\| *[0-9]+ *\|/ {
             split($0, cell, "|"); gsub(/[ `]/, "", cell[2]); gsub(/`/, "", cell[3])
             print cell[2] "\t" cell[3]
         }' "$readme" >"$tmp/readme-statuses"
    [[ -s $tmp/readme-statuses ]] || fail "no exit status table found in $readme"
    section "EXIT STATUS" <"$page" |
        awk '/^       [0-9]+$/ { if (n != "") print n "\t" text; n = $1; text = ""; next }
             n != "" && /^        / { text = text " " $0 }
             END { if (n != "") print n "\t" text }' >"$tmp/page-statuses"
    while IFS=$'\t' read -r number meaning; do
        described=$(awk -F'\t' -v n="$number" '$1 == n { print $2 }' "$tmp/page-statuses")
        if [[ -z $described ]]; then
            fail "exit status $number of the README is not in EXIT STATUS of vorn-armour(1)"
        elif [[ $(squeeze <<<"$described") != "$(squeeze <<<"$meaning")" ]]; then
            fail "exit status $number: vorn-armour(1) says '$(squeeze <<<"$described")'," \
                "the README says '$(squeeze <<<"$meaning")'"
        fi
    done <"$tmp/readme-statuses"
    cut -f1 "$tmp/page-statuses" | while read -r number; do
        grep -q "^$number"$'\t' "$tmp/readme-statuses" ||
            echo "FAIL: vorn-armour(1) describes exit status $number, which the README does not list"
    done >"$tmp/extra-statuses"
    if [[ -s $tmp/extra-statuses ]]; then
        cat "$tmp/extra-statuses"
        failures=$((failures + 1))
    fi
fi

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "vorn(1) and vorn-armour(1) check out for version $version"
