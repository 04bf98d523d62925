#!/bin/sh
# Installs the packages, builds Tidewell/2 and starts it in the working directory given as the
# first argument (default: ./run). Without a display it starts a virtual one and says so.
set -e
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    ./scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja
cmake --build build --target tidewell
workdir=${1:-run}
mkdir -p "$workdir"
program=$(pwd)/build/src/shell/tidewell
cd "$workdir"
# A new working directory gets a starter profile with its four directories inside it.
if [ ! -e TW.INI ]; then
    mkdir -p netmail nodelist inbound temp
    cat >TW.INI <<'PROFILE'
; Starter settings written by scripts/run.sh: edit them in Global, Setup or here.
[Directory]
dirNetmail=netmail/
dirNodelist=nodelist/
dirIncoming=inbound/
dirTemp=temp/

[Modem]
modemBaudrate=38400
modemRetryDelay=60
modemRetryMax=5

[Misc]
miscTossCommand=crashmail TOSS

[Sound]
soundEnabled=0
soundAbout=/usr/share/sounds/alsa/Front_Left.wav
soundFinished=/usr/share/sounds/alsa/Front_Center.wav
soundAborted=/usr/share/sounds/alsa/Rear_Center.wav

[Option]
optionDisplayEmsi=0
optionDebugEmsi=0
optionEmsiCRCCheck=1
optionDebugZModem=0

[Startup]
startupAutoPoll=0
startupPollDelay=30

[AutoTruncate]
autotruncateEnabled=0
autotruncateSize=1
autotruncateMinKb=256
autotruncateMaxKb=1024
autotruncateMinDays=14
autotruncateMaxDays=60
PROFILE
    echo "Wrote a starter TW.INI in $(pwd)"
fi
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display found: starting Tidewell/2 on a virtual display (Xvfb) in $(pwd)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
echo "Starting Tidewell/2 in $(pwd)"
exec "$program"
