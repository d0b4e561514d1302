#!/usr/bin/env bash
# pkexec, asked by a user to run the installed executable in its apply mode,
# finds Brivola's polkit action; asked for anything else, it falls back to
# its own generic action. A rule that grants Brivola's action and refuses every
# other one tells which action pkexec chose: the apply mode either runs as root
# (and ends with its own message) or pkexec refuses (status 127).
#
# polkitd and the system bus it answers on are the test's own, inside mount,
# network and PID namespaces: private /run (the bus socket), polkit's action and
# rule folders, and /etc/resolv.conf. When the test ends the PID namespace takes
# them along; nothing of this machine's polkit or network is touched.
#
# Usage: pkexec_test.sh BUILD_DIR
set -euo pipefail
polkitd=/usr/lib/polkit-1/polkitd

if [[ "${1-}" != --inside ]]; then
  build=$(cd "$1" && pwd)
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: the pkexec test needs root to make its namespaces"
    exit 77
  fi
  for program in /usr/bin/pkexec "$polkitd" /usr/bin/dbus-daemon /usr/bin/dbus-send; do
    [[ -x "$program" ]] || { echo "skipped: $program is missing"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  status=0
  unshare --net --mount --pid --fork --kill-child --mount-proc \
    bash "$0" --inside "$build" "$work" || status=$?
  exit "$status"
fi

build=$2
work=$3
# Installed through a link to its folder, as /usr/local may be; the running
# program then has the path with the link resolved.
prefix=$work/prefix
real_prefix=$work/real
action=com.quendaro.brivola.apply

fail() {
  echo "FAIL: $*" >&2
  {
    echo "--- pkexec:"; cat "$work/pkexec.err" 2>/dev/null || true
    echo "--- polkitd:"; cat "$work/polkitd.log" 2>/dev/null || true
  } >&2
  exit 1
}

# Waits up to 20 seconds for the command in $1 to succeed.
wait_for() { timeout 20 bash -c "until $1; do sleep 0.2; done"; }

# --- private mounts, filled before polkitd starts.
mount --make-rprivate /
cp /usr/share/polkit-1/actions/org.freedesktop.policykit.policy "$work/"
for dir in /run /usr/share/polkit-1/actions /usr/share/polkit-1/rules.d /etc/polkit-1/rules.d; do
  mount -t tmpfs -o mode=0755 tmpfs "$dir"
done
mkdir /run/dbus
: >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
# pkexec's own action, which it falls back to for a program no action names.
cp "$work/org.freedesktop.policykit.policy" /usr/share/polkit-1/actions/
cat >/etc/polkit-1/rules.d/50-brivola-test.rules <<EOF
polkit.addRule(function (action, subject) {
  polkit.log("asked for " + action.id + " by " + subject.user);
  return action.id == "$action" ? polkit.Result.YES : polkit.Result.NO;
});
EOF

mkdir "$real_prefix"
ln -s "$real_prefix" "$prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
[[ -f /usr/share/polkit-1/actions/$action.policy ]] || fail "the action is not in polkit's folder"

dbus-daemon --system --nofork --nopidfile >"$work/dbus.log" 2>&1 &
wait_for '[[ -S /run/dbus/system_bus_socket ]]' || fail "the system bus did not start"
"$polkitd" >"$work/polkitd.log" 2>&1 &
wait_for 'dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q true' ||
  fail "polkitd did not start"
pkaction --action-id "$action" >/dev/null || fail "polkitd does not know $action"

executable=$real_prefix/libexec/brivola/brivola
# pkexec looks for the program with the caller's own rights.
chmod 0755 "$work"
# Asked by a process of an unprivileged user, without a polkit agent: only a
# rule can answer. (pkexec serves no child of PID 1, which this script is.)
as_user() {
  env -i PATH=/usr/bin:/bin setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash -c '/usr/bin/pkexec --disable-internal-agent "$@"; exit $?' pkexec "$@" \
    >/dev/null 2>"$work/pkexec.err"
}

# what pkexec is asked to run | status | text in its standard error
cases=(
  "$executable --apply|1|falta payload"
  "$prefix/libexec/brivola/brivola --apply|127|Not authorized"
  "$prefix/bin/brivola --apply|127|Not authorized"
  "$executable --minimized --apply|127|Not authorized"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r command expected text <<<"$entry"
  status=0
  # shellcheck disable=SC2086  # the command's words are the arguments
  as_user $command || status=$?
  [[ $status -eq $expected ]] || fail "pkexec $command ended with $status, not $expected"
  grep -q "$text" "$work/pkexec.err" || fail "pkexec $command: '$text' not in its error output"
done
echo "pkexec test passed"
