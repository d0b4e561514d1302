# A real NetworkManager of the test's own, sourced by a test after netns.sh:
# it runs in the test's namespaces with a system bus of its own (socket in
# the private /run), a private /etc (an overlay whose changes stay in the
# test's folder, with a tmpfs over /etc/NetworkManager), private state folders
# and the namespace's own sysfs, read-only, so that it manages the test's veth
# at once without udev. It authorizes every caller (no polkit on that bus), so
# an unprivileged user may add a profile private to them, as
# settings.modify.own lets a desktop's user do. restart_network_manager
# restarts it as a reboot would. This machine's network, resolver, system bus
# and NetworkManager are never touched.
more_state() {
  echo "--- devices:"; nmcli device status || true
  echo "--- profiles:"; nmcli connection show || true
  echo "--- NetworkManager:"; tail -40 "$work/nm.log" 2>/dev/null || true
}

for program in NetworkManager nmcli dbus-daemon; do
  command -v "$program" >/dev/null || fail "$program is missing (tools/debian-packages.txt)"
done

# --- NetworkManager's world inside the namespaces.
[[ -d /var/lib/NetworkManager ]] || fail "/var/lib/NetworkManager is missing"
mount -t tmpfs -o mode=0700 tmpfs /var/lib/NetworkManager
# NetworkManager replaces the resolver file by a rename, which a file bound
# over it would refuse.
private_etc
mount -t tmpfs -o mode=0755 tmpfs /etc/NetworkManager
mkdir /etc/NetworkManager/system-connections
printf '%s\n' '[main]' plugins=keyfile 'no-auto-default=*' dns=default rc-manager=file \
  hostname-mode=none auth-polkit=false '[connectivity]' enabled=false \
  >/etc/NetworkManager/NetworkManager.conf
# Read-only, it works without udev and manages the veth at once.
mount -o remount,ro /sys
# A system bus of the test's own, on which only NetworkManager's helper can be
# started.
mkdir -p /run/dbus "$work/services"
cp /usr/share/dbus-1/system-services/org.freedesktop.nm_priv_helper.service "$work/services/"
mount --bind "$work/services" /usr/share/dbus-1/system-services
start_network_manager() {
  mkdir -p /run/dbus
  dbus-daemon --system --fork
  [[ -S /run/dbus/system_bus_socket ]] || fail "the test's system bus did not start"
  # A session of its own: a test that stops it (SIGSTOP) must find it
  # stopped, which the kernel's SIGHUP and SIGCONT to an orphaned process
  # group (the test run from a job whose shell has ended) would undo.
  setsid NetworkManager --debug >>"$work/nm.log" 2>&1 &
  nm_pid=$!
  wait_for '[[ $(nmcli -t -f RUNNING general 2>/dev/null) == running ]]' ||
    fail "NetworkManager did not start"
}

# What a reboot leaves: NetworkManager and the system bus stopped, /run
# emptied (our folder there with it), the device down without addresses;
# the files under /etc and /var/lib stay. Then both start again. The far
# side's namespace, whose mount lives under /run/netns, is another host and
# stays.
restart_network_manager() {
  kill "$nm_pid"
  wait "$nm_pid" || true
  local bus
  bus=$(cat /run/dbus/pid)
  kill "$bus"
  wait_for "[[ ! -e /proc/$bus ]]" || fail "the test's system bus did not stop"
  find /run -mindepth 1 -maxdepth 1 ! -name netns -exec rm -rf {} +
  mkdir -p -m 1777 /run/lock
  ip link set "$near" down
  ip address flush dev "$near"
  start_network_manager
}

start_network_manager
wait_for '[[ $(nmcli -g GENERAL.STATE device show "$near" 2>/dev/null) == "30 (disconnected)" ]]' ||
  fail "NetworkManager does not manage $near"

