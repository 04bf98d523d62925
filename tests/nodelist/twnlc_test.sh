#!/bin/sh
# twnlc from the command line: compile the fixture, find by address and name, exit codes.
set -e
twnlc=$1
data=$(dirname "$0")/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$twnlc" compile -o "$work" "$data/fixture.nodelist" "$data/fixture.pointlist" >/dev/null
expect() {
    if [ "$1" != "$2" ]; then
        printf 'expected: %s\n     got: %s\n' "$2" "$1" >&2
        exit 1
    fi
}
# The Version 7 files stay byte for byte what they were before the flags side file came beside
# them: these sums were taken from the compiler of that time.
expect "$(cd "$work" && cksum Nodex.Dat Nodex.Ndx Sysop.Ndx | tr '\n' ' ')" \
    "700476525 1099 Nodex.Dat 1397507153 1024 Nodex.Ndx 1668018794 1024 Sysop.Ndx "
expect "$(head -c 8 "$work/Nodex.Flg")" "TWNLFLAG"
expect "$("$twnlc" find -d "$work" 1:100/10)" \
    "1:100/10.0 | Hugo Hub | Bay Hub | Oakland Ca | 1-555-555-0130 | 33600 | Hub CM"
expect "$("$twnlc" find -d "$work" "Anna van der Example")" \
    "1:100/12.0 | Anna Van Der Example | Private Place | Albany Ca | - | 9600 | -"
expect "$("$twnlc" find -d "$work" example | wc -l)" "5"
status=0
"$twnlc" find -d "$work" 1:100/14 2>/dev/null || status=$?
expect "$status" "1"
status=0
"$twnlc" find -d "$work/none" 1:100/11 2>/dev/null || status=$?
expect "$status" "2"
status=0
"$twnlc" frobnicate 2>/dev/null || status=$?
expect "$status" "2"
"$twnlc" check -d "$work" "$data/fixture.nodelist" "$data/fixture.pointlist" >/dev/null

# A list without systems and a nodediff are refused with status 1; the compiled files stay as they
# were and nothing is left beside them.
mkdir "$work/in"
printf '# Notes\n\nNot a nodelist.\n' >"$work/in/notes.md"
header=$(head -n 1 "$data/fixture.nodelist")
printf '%s\r\nD3\r\nA1\r\n%s\r\n' "$header" "$header" >"$work/in/nodediff"
compiled() { (cd "$work" && ls && cksum Nodex.Dat Nodex.Ndx Sysop.Ndx); }
before=$(compiled)
for list in notes.md nodediff; do
    status=0
    "$twnlc" compile -o "$work" "$work/in/$list" >/dev/null 2>"$work/in/err" || status=$?
    expect "$status" "1"
    expect "$(grep -c "$list.*nothing was compiled" "$work/in/err")" "1"
    expect "$(compiled)" "$before"
done

expect "$("$twnlc" --help | head -1)" "usage: twnlc compile -o DIR NODELIST [POINTLIST...]"
expect "$("$twnlc" --version | cut -d' ' -f1-2)" "twnlc (Tidewell/2)"
