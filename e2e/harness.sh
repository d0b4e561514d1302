#!/usr/bin/env bash
# Runs one whole-program test: a private X server (Xvfb), a private D-Bus
# session, and a private home and XDG folders, all removed afterwards. The test
# fails when the program logs a GLib or GTK critical or warning: on the standard
# error files it left in $WORK (*.err) or, for programs run without one, on the
# test's own standard error.
# Usage: harness.sh TEST_SCRIPT PROGRAM ARTIFACT_DIR [ARGUMENTS...] (the program
# is brivola, or a test program of ours; test scripts find it as $BRIVOLA and
# get the ARGUMENTS)
set -euo pipefail

# The whole test runs in a network namespace of its own with nothing but
# loopback, so nothing the program or the page does can reach another host,
# and in a mount namespace of its own, where /sys shows that network and
# /etc/resolv.conf is a private file: what a test changes in either never
# reaches this machine's interfaces or resolver.
if [[ -z "${BRIVOLA_E2E_ISOLATED:-}" ]]; then
  export BRIVOLA_E2E_ISOLATED=1
  exec unshare --net --mount -- "$BASH" "$0" "$@"
fi
ip link set lo up
mount --make-rprivate /
mount -t sysfs sysfs /sys
# Xvfb compiles its keymap into /var/lib/xkb, in a file named after its
# display, which with -displayfd it has not chosen yet: two servers starting at
# once write and read the same file, and one of them dies of a broken keymap.
# Each test's server has that folder to itself.
mkdir -p /var/lib/xkb
mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
# The application runs as root here, so its applies take root's lock for a
# whole apply in /run/brivola: one test's apply held on purpose would keep
# every other test's waiting. Each test has a /run of its own (as Debian has
# it, with a lock folder anyone may use), and this machine's stays untouched.
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p -m 1777 /run/lock

test_script=$1 brivola=$2 artifacts=$3
shift 3
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/brivola-e2e.XXXXXX)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  # The web view's helper processes can outlive brivola by a moment and still
  # be writing to the cache folder.
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.5
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || {
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}

printf 'nameserver 127.0.0.1\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
status=0
# Of the caller's environment only the benchmark's settings (BENCH_*) pass.
settings=()
for name in $(compgen -v BENCH_); do settings+=("$name=${!name}"); done
env -i PATH="$PATH" LANG=C.UTF-8 DISPLAY=":$display_number" \
  HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
  WORK="$work" BRIVOLA="$brivola" ARTIFACTS="$artifacts" E2E_DIR="$(dirname "$0")" \
  "${settings[@]}" dbus-run-session -- bash "$test_script" "$@" 2>"$work/test.stderr" || status=$?
cat "$work/test.stderr" >&2

# GLib's records read "(PROGRAM:PID): DOMAIN-CRITICAL **: …" or
# "** (PROGRAM:PID): WARNING **: …"; on the test's own standard error only
# those of the program under test, its web view program and WebKit's processes
# count.
glib_record='(CRITICAL|WARNING) \*\*'
program=$(basename "$brivola")
warnings=$(
  grep -HE "$glib_record" "$work"/*.err 2>/dev/null
  grep -E "\(($program|brivola-webview|WebKit[A-Za-z]*):[0-9]+\): .*$glib_record" "$work/test.stderr"
) || true
if [[ -n "$warnings" ]]; then
  echo "FAIL: the program logged GLib or GTK criticals or warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
# A healthy page answers in time, however busy the machine (these tests run
# side by side with the others): only a test that stops a page on purpose
# (and says so with the file stops-pages) may see brivola end one for not
# answering.
if [[ ! -e "$work/stops-pages" ]]; then
  stuck=$(grep -HF 'stopped answering' "$work"/*.err 2>/dev/null) || true
  if [[ -n "$stuck" ]]; then
    echo "FAIL: a page was ended for not answering, though nothing stopped it:" >&2
    echo "$stuck" >&2
    exit 1
  fi
fi
exit "$status"
