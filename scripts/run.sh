#!/bin/sh
# Installs the packages, builds Tidewell/2 (tidewell, twpoll, twnlc) and starts it in the working
# directory given as the first argument: a relative one is taken from where this script was
# started; without one it is run/ in the repository. Without a display it starts a virtual one and
# says so.
set -e
started=$(pwd)
cd "$(dirname "$0")/.."
repository=$(pwd)
if [ "$(id -u)" = 0 ]; then
    ./scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja
cmake --build build --target tidewell twpoll twnlc
workdir=${1:-$repository/run}
case $workdir in
/*) ;;
*) workdir=$started/$workdir ;;
esac
program=$repository/build/src/shell/tidewell
mkdir -p "$workdir"
cd "$workdir"
# A new working directory gets the starter profile with the directories it names inside it.
if [ ! -e TW.INI ]; then
    starter=$repository/src/core/starter_profile.ini
    sed -n 's/^dir[A-Za-z]*=//p' "$starter" | while read -r directory; do
        mkdir -p "$directory"
    done
    cp "$starter" TW.INI
    echo "Wrote a starter TW.INI in $(pwd)"
fi
echo "twpoll and twnlc are in $repository/build/tools/twpoll and $repository/build/tools/twnlc"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display found: starting Tidewell/2 on a virtual display (Xvfb) in $(pwd)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
echo "Starting Tidewell/2 in $(pwd)"
exec "$program"
