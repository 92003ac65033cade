#!/usr/bin/env bash
# Installs the build into a staging prefix, as a packager would, and checks what a Linux
# desktop needs: both programs, the help collection beside its compressed help, the
# desktop entry and the AppStream file, both accepted by their validators, the icon
# (scalable, and drawn for 16, 24, 32 and 48 pixels), the manual pages and the bash
# completion; then that the program's help lookup, started from the installed bin
# folder, finds the installed collection and reads it.
# Usage: install_test.sh BUILD-DIR HELP-TEST-PROGRAM [PREFIX]
# Given a PREFIX already filled (the /usr of an unpacked package), that tree is checked
# instead of a fresh install.
set -euo pipefail
build=$1
help_test=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ $# -ge 3 ]]; then
    stage=$3
else
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    cmake --install "$build" --prefix "$stage" >"$stage.log" 2>&1 || {
        cat "$stage.log"
        rm -f "$stage.log"
        fail "cmake --install failed"
    }
    rm -f "$stage.log"
fi

for program in bin/vorn bin/vorn-armour; do
    [[ -x $stage/$program ]] || fail "$program is not installed"
done
desktop=$stage/share/applications/vorn.desktop
metainfo=$stage/share/metainfo/org.example.vorn.metainfo.xml
for file in share/vorn/vorn.hlp share/vorn/vorn.qch share/icons/hicolor/scalable/apps/vorn.svg \
    share/man/man1/vorn.1.gz share/man/man1/vorn-armour.1.gz \
    share/bash-completion/completions/vorn-armour \
    "${desktop#"$stage"/}" "${metainfo#"$stage"/}"; do
    [[ -s $stage/$file ]] || fail "$file is not installed"
done

# The icon for the sizes of title bars, menus and task lists, each a PNG of its size.
for size in 16 24 32 48; do
    png=$stage/share/icons/hicolor/${size}x${size}/apps/vorn.png
    [[ -s $png ]] || fail "the ${size}-pixel icon is not installed"
    measured=$(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$png") || fail "the ${size}-pixel icon is not a PNG"
    [[ $measured == "${size}x${size}" ]] || fail "the ${size}-pixel icon measures $measured"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects the metainfo"
# The entry starts the program by name and shows the installed icon.
grep -qx 'Exec=vorn' "$desktop" || fail "the desktop entry does not start vorn"
grep -qx 'Icon=vorn' "$desktop" || fail "the desktop entry does not name the vorn icon"

result=$(VORN_STAGING_PREFIX=$stage QT_QPA_PLATFORM=offscreen "$help_test" \
    installedProgramFindsHelp 2>&1) || {
    echo "$result"
    fail "the installed program does not find its help"
}
grep -q '^PASS   : HelpTest::installedProgramFindsHelp()' <<<"$result" || {
    echo "$result"
    fail "the help lookup was not checked"
}
echo "PASS"
