#!/usr/bin/env bash
# `brivola --apply` on an interface that a real NetworkManager manages: the
# networksetup stand-in changes NetworkManager's profile for the device, and
# what the profile says holds on the interface, also after the lease the
# interface had before has come up for renewal and run out.
#
# Everything runs inside namespaces this test makes (network, mount, PID, UTS,
# IPC). NetworkManager runs there with its own system bus (socket in a private
# /run), a private /etc (an overlay whose changes land in a tmpfs, with a tmpfs
# over /etc/NetworkManager), private state folders and the namespace's own
# sysfs, read-only, so it manages the test's veth at once without udev. The far
# end of the veth pair lives in a second network namespace with dnsmasq. This
# machine's network, resolver, system bus and NetworkManager are never
# touched; when the test ends the PID namespace takes every process along.
#
# Usage: network_manager_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
set -euo pipefail
[[ -n "${NETWORK_TEST_TRACE-}" ]] && set -x

if [[ "${1-}" != --inside ]]; then
  bin=$(cd "$1" && pwd)
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: the NetworkManager test needs root to make its namespaces"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'umount -R "$work/etc" 2>/dev/null || true; rm -rf "$work"' EXIT
  status=0
  unshare --net --mount --uts --ipc --pid --fork --kill-child --mount-proc \
    bash "$0" --inside "$bin" "$work" || status=$?
  exit "$status"
fi

bin=$2
work=$3
near=veth0
far_address=10.203.0.1
second_server=10.203.0.2
export LC_ALL=C

fail() {
  echo "FAIL: $*" >&2
  {
    echo "--- last apply, standard error:"; cat "$work/apply.err" 2>/dev/null || true
    echo "--- addresses:"; ip -4 -br address show
    echo "--- routes:"; ip -4 route show
    echo "--- /etc/resolv.conf:"; cat /etc/resolv.conf
    echo "--- devices:"; nmcli device status || true
    echo "--- profiles:"; nmcli connection show || true
    echo "--- NetworkManager:"; tail -40 "$work/nm.log" 2>/dev/null || true
    echo "--- dnsmasq:"; tail -20 "$work/dnsmasq.log" 2>/dev/null || true
  } >&2
  exit 1
}

# Waits up to $2 seconds (default 20) for the condition in $1.
wait_for() {
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

for program in NetworkManager nmcli dbus-daemon dnsmasq; do
  command -v "$program" >/dev/null || fail "$program is missing (tools/debian-packages.txt)"
done

# --- private mounts: nothing below changes a file of this machine.
mount --make-rprivate /
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/lock /run/dbus
for state in /var/lib/NetworkManager /var/lib/dhcpcd; do
  [[ -d $state ]] || fail "$state is missing"
  mount -t tmpfs -o mode=0755 tmpfs "$state"
done
# NetworkManager replaces the resolver file by a rename, which a file bound
# over it would refuse: the whole of /etc is an overlay whose changes stay here.
mkdir -p "$work/etc"
mount -t tmpfs -o mode=0755 tmpfs "$work/etc"
mkdir "$work/etc/upper" "$work/etc/scratch"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc/upper,workdir=$work/etc/scratch" /etc
mount -t tmpfs -o mode=0755 tmpfs /etc/NetworkManager
mkdir /etc/NetworkManager/system-connections
cat >/etc/NetworkManager/NetworkManager.conf <<'EOF'
[main]
plugins=keyfile
no-auto-default=*
dns=default
rc-manager=file
hostname-mode=none
auth-polkit=false
[connectivity]
enabled=false
EOF
rm -f /etc/resolv.conf
printf 'search brivola.test\nnameserver 10.203.0.99\n' >/etc/resolv.conf
# Read-only: NetworkManager then works without udev and manages the veth at once.
mount -t sysfs -o ro sysfs /sys
if [[ -e /dev/log ]]; then mount --bind /dev/null /dev/log; fi
# A system bus of the test's own, on which only NetworkManager's helpers can
# be started.
mkdir "$work/services"
cp /usr/share/dbus-1/system-services/org.freedesktop.nm_priv_helper.service "$work/services/"
mount --bind "$work/services" /usr/share/dbus-1/system-services
dbus-daemon --system --fork
[[ -S /run/dbus/system_bus_socket ]] || fail "the test's system bus did not start"

# --- the link and its far side: dnsmasq leases for two minutes, its shortest.
ip link set lo up
ip netns add far
ip link add "$near" type veth peer name veth1 netns far
ip -n far link set lo up
ip -n far address add "$far_address/24" dev veth1
ip -n far address add "$second_server/24" dev veth1
ip -n far link set veth1 up
ip netns exec far dnsmasq --keep-in-foreground --conf-file=/dev/null --user=root \
  --bind-interfaces --interface=veth1 --no-resolv --no-hosts --no-ping \
  --address=/brivola.test/10.203.0.7 \
  --dhcp-range=10.203.0.100,10.203.0.150,255.255.255.0,2m \
  --dhcp-option=option:router,$far_address --dhcp-option=option:dns-server,$far_address \
  --dhcp-leasefile="$work/dnsmasq.leases" --pid-file= --log-facility="$work/dnsmasq.log" &
wait_for "grep -q 'DHCP, IP range' '$work/dnsmasq.log' 2>/dev/null" || fail "dnsmasq did not start"

NetworkManager --debug >"$work/nm.log" 2>&1 &
wait_for '[[ $(nmcli -t -f RUNNING general 2>/dev/null) == running ]]' || fail "NetworkManager did not start"
wait_for '[[ $(nmcli -g GENERAL.STATE device show "$near" 2>/dev/null) == "30 (disconnected)" ]]' ||
  fail "NetworkManager does not manage $near"

# --- helpers.
payload() { printf '%s' "$1" | base64 -w0 | tr '+/' '-_' | tr -d '='; }
apply() { "$bin/brivola" --apply "$(payload "$1")" >"$work/apply.out" 2>"$work/apply.err"; }

near_addresses() { ip -4 -br address show dev "$near" | awk '{$1=$2=""; print substr($0, 3)}'; }
default_routes() { ip -4 route show default; }
nameservers() { awk '$1 == "nameserver" {print $2}' /etc/resolv.conf | paste -sd' '; }
active_profile() { nmcli -g GENERAL.CON-UUID device show "$near"; }
profile_ipv4() {
  nmcli -t -f ipv4.method,ipv4.addresses,ipv4.gateway,ipv4.dns,ipv4.ignore-auto-dns \
    connection show uuid "$1" | paste -sd' '
}
dhcp_clients() { ps -e -o pid=,comm= | awk '$2 ~ /^(dhcpcd|dhclient|udhcpc)$/' || true; }
dhcp_exchanges() { grep -cE 'DHCP(DISCOVER|REQUEST)' "$work/dnsmasq.log" || true; }
# The lease's start, in seconds since the epoch, from dnsmasq's lease file
# (which holds each lease's end).
lease_start() { awk 'NR == 1 {print $1 - 120}' "$work/dnsmasq.leases"; }
# Sleeps until $1 + 2 minutes + a margin: past the lease's renewal (half its
# time), rebinding and end.
wait_past_lease() {
  local until=$(($1 + 130)) now
  now=$(date +%s)
  ((until > now)) && sleep $((until - now))
  return 0
}

static_request='{"adapter":"veth0","ipv4":{"mode":"static","address":"10.203.0.20","prefix":24,"gateway":"10.203.0.1"},"dns":{"mode":"manual","servers":["10.203.0.2","10.203.0.1"]}}'
dhcp_request='{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}}'
static_profile="ipv4.method:manual ipv4.addresses:10.203.0.20/24 ipv4.gateway:$far_address ipv4.dns:$second_server,$far_address ipv4.ignore-auto-dns:yes"
dhcp_profile="ipv4.method:auto ipv4.addresses: ipv4.gateway: ipv4.dns: ipv4.ignore-auto-dns:no"

# The interface holds what the static request says, and so does the profile $1.
check_static() {
  [[ $(near_addresses) == "10.203.0.20/24" ]] || fail "$2: addresses are '$(near_addresses)'"
  [[ $(default_routes) =~ ^"default via $far_address dev $near "[^$'\n']*$ ]] ||
    fail "$2: default routes: $(default_routes)"
  [[ $(nameservers) == "$second_server $far_address" ]] || fail "$2: resolver servers: $(nameservers)"
  [[ $(active_profile) == "$1" ]] || fail "$2: active profile is $(active_profile), not $1"
  [[ $(profile_ipv4 "$1") == "$static_profile" ]] || fail "$2: profile says $(profile_ipv4 "$1")"
  [[ -z $(dhcp_clients) ]] || fail "$2: a DHCP client runs: $(dhcp_clients)"
}

# One address of dnsmasq's range, its router and server; the profile $1 says DHCP.
check_dhcp() {
  [[ $(near_addresses) =~ ^10\.203\.0\.([0-9]+)/24$ ]] &&
    ((BASH_REMATCH[1] >= 100 && BASH_REMATCH[1] <= 150)) ||
    fail "$2: addresses are '$(near_addresses)'"
  [[ $(default_routes) =~ ^"default via $far_address dev $near "[^$'\n']*$ ]] ||
    fail "$2: default routes: $(default_routes)"
  [[ $(nameservers) == "$far_address" ]] || fail "$2: resolver servers: $(nameservers)"
  [[ $(active_profile) == "$1" ]] || fail "$2: active profile is $(active_profile), not $1"
  [[ $(profile_ipv4 "$1") == "$dhcp_profile" ]] || fail "$2: profile says $(profile_ipv4 "$1")"
  [[ -z $(dhcp_clients) ]] || fail "$2: a DHCP client beside NetworkManager's runs: $(dhcp_clients)"
}

# --- the user's own profile, on DHCP, active with a lease.
nmcli connection add type ethernet ifname "$near" con-name wired ipv4.method auto >/dev/null
wired=$(nmcli -g connection.uuid connection show wired)
wait_for '[[ $(near_addresses) == 10.203.0.1[0-9][0-9]/24 && -s "$work/dnsmasq.leases" ]]' ||
  fail "no lease for the user's profile"
first_lease=$(lease_start)

# --- a static profile with servers: the user's profile changes, and nothing
# brings the lease back when it comes up for renewal and runs out.
apply "$static_request" || fail "static apply failed"
check_static "$wired" "static apply"
exchanges=$(dhcp_exchanges)
wait_past_lease "$first_lease"
check_static "$wired" "past the old lease"
[[ $(dhcp_exchanges) == "$exchanges" ]] || fail "a DHCP client asked for a lease on a static profile"

# --- DHCP with automatic DNS: the lease and its server, also after renewal.
apply "$dhcp_request" || fail "DHCP apply failed"
check_dhcp "$wired" "DHCP apply"
leased=$(near_addresses)
dhcp_since=$(date +%s)
wait_past_lease "$dhcp_since"
check_dhcp "$wired" "past the lease's renewal"
[[ $(near_addresses) == "$leased" ]] || fail "the address changed from $leased to $(near_addresses)"

# --- a device without an active profile gets one made for it, and a later
# change reuses it.
nmcli device disconnect "$near" >/dev/null
apply "$static_request" || fail "static apply without a profile failed"
made=$(active_profile)
[[ -n $made && $made != "$wired" ]] || fail "no profile was made: active is '$made'"
[[ $(nmcli -g connection.id connection show uuid "$made") == "Brivola $near" ]] ||
  fail "the made profile is named $(nmcli -g connection.id connection show uuid "$made")"
check_static "$made" "static apply on a made profile"
nmcli device disconnect "$near" >/dev/null
apply "$dhcp_request" || fail "DHCP apply without a profile failed"
check_dhcp "$made" "DHCP apply on the made profile"
[[ $(nmcli -t -f NAME connection show | grep -c "^Brivola $near$") -eq 1 ]] ||
  fail "profiles: $(nmcli -t -f NAME connection show | paste -sd' ')"

# --- a failure: NetworkManager takes the change but cannot bring it into
# effect. The stand-in's one line, status 1, the profile and the interface as
# they were.
cp "$(command -v nmcli)" "$work/nmcli.real"
cat >"$work/nmcli" <<EOF
#!/bin/sh
for arg in "\$@"; do
  case \$arg in reapply|up) echo "Error: refused by the test." >&2; exit 4 ;; esac
done
exec "$work/nmcli.real" "\$@"
EOF
chmod 0755 "$work/nmcli"
mount --bind "$work/nmcli" "$(command -v nmcli)"
profile_before=$(profile_ipv4 "$made")
addresses_before=$(near_addresses)
set +e
apply "$static_request"
apply_status=$?
set -e
umount "$(command -v nmcli)"
[[ $apply_status -eq 1 ]] || fail "a change NetworkManager could not bring into effect ended with $apply_status"
[[ $(wc -l <"$work/apply.err") -eq 1 ]] && grep -q 'nmcli: Error: refused by the test\.' "$work/apply.err" ||
  fail "unexpected message: $(cat "$work/apply.err")"
[[ $(profile_ipv4 "$made") == "$profile_before" ]] ||
  fail "the profile was left changed: $(profile_ipv4 "$made")"
[[ $(near_addresses) == "$addresses_before" ]] || fail "the interface changed: $(near_addresses)"

# --- an interface NetworkManager leaves unmanaged is changed without it.
nmcli device set "$near" managed no
profile_before=$(profile_ipv4 "$made")
apply "$static_request" || fail "static apply on an unmanaged interface failed"
[[ $(near_addresses) == "10.203.0.20/24" ]] || fail "unmanaged: addresses are '$(near_addresses)'"
[[ $(default_routes) =~ ^"default via $far_address dev $near" ]] ||
  fail "unmanaged: default routes: $(default_routes)"
[[ $(profile_ipv4 "$made") == "$profile_before" ]] ||
  fail "unmanaged: the profile changed: $(profile_ipv4 "$made")"

echo "NetworkManager test passed"
