#!/bin/sh
# Installs every Debian package that building, running and testing Tidewell/2 needs.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-dev \
    qt6-base-dev libgl-dev libgtest-dev libgmock-dev libsodium-dev libssl-dev \
    xvfb xauth xterm alsa-utils fonts-dejavu-core \
    lrzsz socat ifcico crashmail binkd stunnel4 time python3 \
    dnsmasq-base nftables iproute2 \
    file lintian mandoc desktop-file-utils
# ifcico's and binkd's packages enable services; nothing here may listen on the network. Tests
# start binkd (and stunnel in front of it, for binkp over TLS) themselves on a loopback port.
if command -v update-inetd >/dev/null 2>&1; then
    update-inetd --disable fido,tfido,binkp 2>/dev/null || true
fi
systemctl disable --now binkd 2>/dev/null || true
update-rc.d binkd disable 2>/dev/null || true
