#!/bin/sh
# Prints the link graph of the program's libraries as cmake --graphviz draws it, as a Markdown
# table: each library under src/ and the libraries of ours it links directly.
set -e
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S . -B "$out/build" -G Ninja -DTW_BUILD_TESTS=OFF -DTW_BUILD_GUI=ON \
    --graphviz="$out/graph.dot" >/dev/null
libraries=$(grep -rhoE 'add_library\((tw_[a-z_]+)' --include=CMakeLists.txt src | sed 's/add_library(//')
# shellcheck disable=SC2086
python3 - "$out/graph.dot" $libraries <<'PY'
import re, sys
names, links = {}, {}
for line in open(sys.argv[1]):
    node = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line)
    if node:
        names[node.group(1)] = node.group(2)
    edge = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
    if edge:
        links.setdefault(edge.group(1), []).append(edge.group(2))
ours = {n: label for n, label in names.items() if label in sys.argv[2:]}
print("| Library | Links |")
print("|---|---|")
for node, label in sorted(ours.items(), key=lambda item: item[1]):
    used = sorted({names[t] for t in links.get(node, []) if t in ours})
    print(f"| `{label}` | {', '.join(f'`{u}`' for u in used) or '(none of ours)'} |")
PY
