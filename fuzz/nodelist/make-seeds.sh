#!/bin/sh
# Writes seed inputs for nodelist_fuzz into SEED_DIR: the test fixture and a generated list of a
# few hundred systems (trees of two and three levels), compiled with twnlc, searched both ways.
set -e
twnlc=${1:?usage: make-seeds.sh TWNLC SEED_DIR}
seeds=${2:?usage: make-seeds.sh TWNLC SEED_DIR}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds" "$work/fixture" "$work/generated"
python3 - "$work/generated.list" <<'PY'
import sys
lines = [";A generated", "Zone,1,Z,Here,Zed_Zone,1-1-1,9600"]
for net in range(1, 5):
    lines.append("Host,%d,Net,Here,Host_Of%d,1-2-%d,9600" % (net, net, net))
    for node in range(1, 120):
        lines.append(",%d,System,Town,First%d_Last%d,1-3-%d,9600,CM" % (node, node, node % 7, node))
open(sys.argv[1], "w").write("\r\n".join(lines) + "\r\n")
PY
"$twnlc" compile -o "$work/fixture" "$here/tests/nodelist/data/fixture.nodelist" \
    "$here/tests/nodelist/data/fixture.pointlist" >/dev/null
"$twnlc" compile -o "$work/generated" "$work/generated.list" >/dev/null
python3 - "$work" "$seeds" <<'PY'
import struct, sys
work, seeds = sys.argv[1], sys.argv[2]
searches = [(1, "1:100/11.0", "Nodex.Ndx"), (1, "2:280/1.0", "Nodex.Ndx"), (1, "1:3/77", "Nodex.Ndx"),
            (0, "Example", "Sysop.Ndx"), (0, "Last3", "Sysop.Ndx"), (0, "", "Sysop.Ndx")]
for list_name in ("fixture", "generated"):
    data = open("%s/%s/Nodex.Dat" % (work, list_name), "rb").read()
    for number, (mode, key, index_name) in enumerate(searches):
        index = open("%s/%s/%s" % (work, list_name, index_name), "rb").read()
        seed = bytes([mode, len(key)]) + key.encode() + struct.pack("<I", len(index)) + index + data
        open("%s/%s-%d" % (seeds, list_name, number), "wb").write(seed)
PY
