#!/bin/sh
# Installs the packages, builds everything and runs every test; as root also builds, installs, runs
# and removes the Debian package.
set -e
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    ./scripts/install-deps.sh
fi
# The layout stays as clang-format writes it.
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h')
cmake -S . -B build -G Ninja -DTW_WERROR=ON -DTW_BUILD_TESTS=ON -DTW_BUILD_GUI=ON -DTW_BUILD_BENCH=ON
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error -j2 --timeout 600
if [ "$(id -u)" = 0 ]; then
    ./scripts/test-package.sh
fi
if [ -n "$TW_SHARED_DATA" ]; then
    ./scripts/check-real-nodelists.sh "$TW_SHARED_DATA"
fi
