#!/usr/bin/env bash
# Builds the Debian package as `make package` does and checks it as a user's machine
# would meet it: its name carries the version, its control fields say what apt needs
# (the libraries read off the binaries, the Qt plugin no binary links), it holds every
# installed file, and unpacked it gives a vorn-armour that round-trips a text and a
# vorn that starts from its desktop entry's command and finds its help. lintian, where installed, must find no error.
# Usage: package_test.sh BUILD-DIR HELP-TEST-PROGRAM
# Exits 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$(cd "$1" && pwd)
help_test=$2
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "dpkg-deb is not installed: the package is not built"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

version=$("$build/vorn-armour" --version) || fail "vorn-armour --version failed"
version=${version#vorn-armour }
[[ $version =~ ^[0-9]+(\.[0-9]+)+$ ]] || fail "vorn-armour --version says '$version'"

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack failed"
}
deb=$work/out/vorn_${version}_$(dpkg --print-architecture).deb
[[ -s $deb ]] || {
    ls "$work/out"
    fail "no package named $(basename "$deb")"
}

# The control fields. Depends holds what dpkg-shlibdeps read off the binaries (the C
# library and Qt Widgets among them) and the SQLite driver the help collection needs.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == vorn ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
for name in Maintainer Section Priority Description; do
    [[ -n $(field "$name") ]] || fail "the $name field is empty"
done
[[ -z $(field Homepage) ]] || fail "the package names a homepage"
depends=$(field Depends)
for needed in 'libc6 (>=' 'libqt6widgets6 (>=' 'libqt6help6 (>=' libqt6sql6-sqlite; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Every installed file, owned by root.
dpkg-deb --contents "$deb" >"$work/contents"
for file in usr/bin/vorn usr/bin/vorn-armour usr/share/vorn/vorn.hlp usr/share/vorn/vorn.qch \
    usr/share/applications/vorn.desktop usr/share/metainfo/org.example.vorn.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/vorn.svg usr/share/icons/hicolor/48x48/apps/vorn.png \
    usr/share/man/man1/vorn.1.gz usr/share/man/man1/vorn-armour.1.gz \
    usr/share/bash-completion/completions/vorn-armour \
    usr/share/doc/vorn/copyright usr/share/doc/vorn/changelog.gz; do
    grep -q " \./$file\$" "$work/contents" || fail "the package lacks /$file"
done
if grep -v ' root/root ' "$work/contents"; then fail "files not owned by root"; fi

# Unpacked: the tool round-trips a text, and the tree passes the install checks,
# among them that the program finds its help there.
root=$work/root
dpkg-deb -x "$deb" "$root"
[[ $("$root/usr/bin/vorn-armour" --version) == "vorn-armour $version" ]] ||
    fail "the packaged vorn-armour does not say version $version"
printf 'my key\n' >"$work/key"
text=$'Dear Ann,\nthe keys are under the mat.\n\xe2\x82\xac 20\n'
back=$(printf '%s' "$text" | "$root/usr/bin/vorn-armour" encrypt --key-file "$work/key" |
    "$root/usr/bin/vorn-armour" decrypt --key-file "$work/key")
[[ $back$'\n' == "$text" ]] || fail "the packaged vorn-armour gave back '$back'"
bash "$here/install_test.sh" "$build" "$help_test" "$root/usr" >/dev/null ||
    fail "the unpacked package fails the install checks"

# The application menu starts the command of the desktop entry's Exec line, found on
# the PATH: it must be the packaged window, and it must start and keep running (it is
# stopped after three seconds; status 124 is timeout's own for that).
read -ra command <<<"$(sed -n 's/^Exec=//p' "$root/usr/share/applications/vorn.desktop")"
[[ $(PATH=$root/usr/bin command -v "${command[0]}") == "$root/usr/bin/vorn" ]] ||
    fail "the desktop entry's command '${command[*]}' is not the packaged vorn"
status=0
(cd "$work" && PATH=$root/usr/bin:$PATH XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    QT_QPA_PLATFORM=offscreen timeout 3 "${command[@]}") >"$work/vorn.log" 2>&1 || status=$?
[[ $status -eq 124 ]] || {
    cat "$work/vorn.log"
    fail "the packaged vorn ended with status $status instead of running"
}

if command -v lintian >/dev/null 2>&1; then
    status=0
    report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
    # lintian warns when run as root; that line is not about the package.
    grep -v 'running with root privileges' <<<"$report" || true
    [[ $status -eq 0 ]] || fail "lintian finds errors in the package"
else
    echo "lintian is not installed: the package is not linted"
fi
echo "PASS: $(basename "$deb")"
