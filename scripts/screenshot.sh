#!/bin/sh
# Renders the main window during a call (with a filled mail queue, poll queue, transfer and log),
# the two queue tables on their own, the dialogs (filled from the test nodelist) and the pages of
# the settings notebook to PNGs in docs/, without a display.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja
cmake --build build --target tw_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/tools/screenshot/tw_screenshot docs
echo "Wrote the pictures in docs/"
