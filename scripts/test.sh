#!/bin/sh
# Installs the packages, builds everything and runs every test.
set -e
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    ./scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja -DTW_WERROR=ON
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2 --timeout 600
