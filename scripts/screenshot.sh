#!/bin/sh
# Renders the main window with a filled mail queue, poll queue, status and log to
# docs/main-window.png, without a display.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja
cmake --build build --target tw_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/tools/screenshot/tw_screenshot docs/main-window.png
echo "Wrote docs/main-window.png"
