#!/bin/sh
# Installs the packages, builds Tidewell/2 and starts it in the working directory given as the
# first argument (default: ./run). Without a display it starts a virtual one and says so.
set -e
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    ./scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja -DTW_BUILD_TESTS=OFF
cmake --build build --target tidewell
workdir=${1:-run}
mkdir -p "$workdir"
program=$(pwd)/build/src/shell/tidewell
cd "$workdir"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display found: starting Tidewell/2 on a virtual display (Xvfb) in $(pwd)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
echo "Starting Tidewell/2 in $(pwd)"
exec "$program"
