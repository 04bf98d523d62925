#!/bin/sh
# Compiles the real nodelists in DATA_DIR with twnlc and checks that every system is found by
# address and by sysop name with the data of its raw line, that unlisted addresses are not found,
# and that nodelist.362 with nodediff.003 gives nodelist.003. Run after the build.
set -e
data=${1:?usage: check-real-nodelists.sh DATA_DIR}
cd "$(dirname "$0")/.."
twnlc=build/tools/twnlc/twnlc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for list in z2daily.067 nodelist.362; do
    mkdir "$work/$list"
    "$twnlc" compile -o "$work/$list" "$data/$list" 2>"$work/warnings"
    if [ -s "$work/warnings" ]; then
        cat "$work/warnings" >&2
        echo "$list: the compiler warned" >&2
        exit 1
    fi
    "$twnlc" check -d "$work/$list" "$data/$list"
done

# apply checks the CRC its result announces; the published nodelist.003 has lost its CRs.
"$twnlc" apply "$data/nodelist.362" "$data/nodediff.003" -o "$work/nodelist.003"
perl -pe 's/\n/\r\n/' "$data/nodelist.003" >"$work/published.003"
cmp "$work/nodelist.003" "$work/published.003"
echo "nodelist.362 + nodediff.003 = nodelist.003"
