#!/bin/sh
# Builds the Debian package from the build directory, checks it with lintian, installs it with apt,
# runs the installed programs (twpoll calls ifcico through the fake modem of the tests) and purges
# the package again, with any package apt added for it. Needs root and a finished build
# (scripts/test.sh runs it).
set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d)
added=
cleanup() {
    if [ -n "$added" ]; then
        # shellcheck disable=SC2086 # one word per package
        apt-get purge -y -q $added >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package test: $*" >&2
    exit 1
}

# One package test at a time on this machine: they install and remove the same package.
exec 9>/var/lock/tidewell-package-test
flock 9
if dpkg-query -W -f '${Status}' tidewell 2>/dev/null | grep -q ' installed$'; then
    fail "a tidewell package is installed already; remove it to run this test"
fi

rm -f build/tidewell_*.deb
(cd build && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$(pwd)"/build/tidewell_*.deb)
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ "$status" = 0 ] || fail "lintian reports errors or warnings"

export DEBIAN_FRONTEND=noninteractive
added=$(apt-get install -s "$deb" | sed -n 's/^Inst \([^ ]*\) .*/\1/p' | tr '\n' ' ')
apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt could not install $deb"; }
dpkg -L tidewell >"$work/files"
for installed in /usr/share/man/man5/tw.ini.5.gz /usr/share/doc/tidewell/README.md \
    /usr/share/doc/tidewell/copyright; do
    grep -qx "$installed" "$work/files" || fail "$installed is not installed"
done

[ "$(command -v twpoll)" = /usr/bin/twpoll ] || fail "twpoll is not installed in /usr/bin"
mkdir "$work/empty"
(cd "$work/empty" && tidewell --version) | grep -q '^tidewell (Tidewell/2) ' ||
    fail "tidewell --version"
[ -z "$(ls -A "$work/empty")" ] || fail "tidewell --version wrote files"
twpoll --help | grep -q -- '--mail' || fail "twpoll --help"
mkdir "$work/nodelist"
twnlc compile -o "$work/nodelist" tests/nodelist/data/fixture.nodelist >/dev/null
[ "$(twnlc find -d "$work/nodelist" 1:100/10)" = \
    "1:100/10.0 | Hugo Hub | Bay Hub | Oakland Ca | 1-555-555-0130 | 33600 | Hub CM" ] ||
    fail "twnlc find"
# The installed twpoll finds the installed ZModem module: one call to ifcico through the fake modem.
TW_TWPOLL=/usr/bin/twpoll build/tests/poll/poll_test \
    --gtest_filter=TwpollTest.PollsABossPlayedByIfcico --gtest_brief=1 ||
    fail "the installed twpoll could not call ifcico"

# shellcheck disable=SC2086 # one word per package
apt-get purge -y -q $added >/dev/null
added=
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        fail "$path is left after the package was purged"
    fi
done <"$work/files"
echo "package test: $(basename "$deb") built, checked by lintian, installed, run and purged"
