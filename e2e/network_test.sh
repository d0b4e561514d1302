#!/usr/bin/env bash
# The main road on a real network stack: `brivola --apply` changes a real
# interface's address, default route and resolver through the networksetup
# stand-in, and the adapter listing shows the result.
#
# Everything runs inside namespaces this test makes (network, mount, PID, UTS,
# IPC): the near end of a veth pair is the service under test, the far end
# lives in a second network namespace with dnsmasq serving DHCP and DNS on
# addresses of the test's own. /run, the DHCP client's lease folder, /sys and
# /etc/resolv.conf are private mounts, so this machine's interfaces, resolver
# and files are never touched and no packet leaves the namespaces. When the
# test ends, however it ends, the PID namespace takes every process it started
# along, and the namespaces and mounts go with them.
#
# Usage: network_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
set -euo pipefail
[[ -n "${NETWORK_TEST_TRACE-}" ]] && set -x

if [[ "${1-}" != --inside ]]; then
  bin=$(cd "$1" && pwd)
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: the network test needs root to make its namespaces"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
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

fail() {
  echo "FAIL: $*" >&2
  {
    echo "--- last apply, standard error:"; cat "$work/apply.err" 2>/dev/null || true
    echo "--- addresses:"; ip -4 -br address show
    echo "--- routes:"; ip -4 route show
    echo "--- /etc/resolv.conf:"; cat /etc/resolv.conf
    echo "--- adapters:"; "$bin/adapters_probe" || true
    echo "--- dnsmasq:"; tail -20 "$work/dnsmasq.log" 2>/dev/null || true
  } >&2
  exit 1
}

# --- private mounts: nothing below changes a file of this machine.
mount --make-rprivate /
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/lock
[[ -d /var/lib/dhcpcd ]] || fail "dhcpcd's lease folder is missing (package dhcpcd-base)"
mount -t tmpfs -o mode=0755 tmpfs /var/lib/dhcpcd
mount -t sysfs sysfs /sys
# The DHCP client logs to the system log; keep its lines out of this machine's.
if [[ -e /dev/log ]]; then mount --bind /dev/null /dev/log; fi
printf 'search brivola.test\nnameserver 10.203.0.99\noptions timeout:2 attempts:1\n' \
  >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

# --- the link and its far side.
ip link set lo up
ip netns add far
ip link add "$near" type veth peer name veth1 netns far
ip -n far link set lo up
ip -n far address add "$far_address/24" dev veth1
ip -n far address add "$second_server/24" dev veth1
ip -n far link set veth1 up
# dnsmasq on the far side, leasing addresses with the given DNS server.
start_dnsmasq() {
  if [[ -n "${dnsmasq_pid-}" ]]; then kill "$dnsmasq_pid"; wait "$dnsmasq_pid" || true; fi
  rm -f "$work/dnsmasq.log"
  ip netns exec far dnsmasq --keep-in-foreground --conf-file=/dev/null --user=root \
    --bind-interfaces --interface=veth1 --no-resolv --no-hosts \
    --address=/brivola.test/10.203.0.7 \
    --dhcp-range=10.203.0.100,10.203.0.150,255.255.255.0,1h \
    --dhcp-option=option:router,$far_address --dhcp-option=option:dns-server,"$1" \
    --dhcp-leasefile="$work/dnsmasq.leases" --pid-file= --log-facility="$work/dnsmasq.log" &
  dnsmasq_pid=$!
  wait_for "grep -q 'DHCP, IP range' '$work/dnsmasq.log' 2>/dev/null" || fail "dnsmasq did not start"
}

# Waits up to 20 seconds for the condition in $1.
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

start_dnsmasq "$far_address"

# --- helpers.
payload() { printf '%s' "$1" | base64 -w0 | tr '+/' '-_' | tr -d '='; }

apply() {
  "$bin/brivola" --apply "$(payload "$1")" >"$work/apply.out" 2>"$work/apply.err"
}

near_addresses() { ip -4 -br address show dev "$near" | awk '{$1=$2=""; print substr($0, 3)}'; }
default_routes() { ip -4 route show default; }
nameservers() { awk '$1 == "nameserver" {print $2}' /etc/resolv.conf | paste -sd' '; }
adapter_line() { "$bin/adapters_probe" | awk -v n="$near" '$1 == n'; }
state() { ip -4 -br address show; ip -4 route show; cat /etc/resolv.conf; }

static_request() {
  printf '{"adapter":"%s","ipv4":{"mode":"static","address":"%s","prefix":24,"gateway":"%s"},' \
    "$1" "$2" "$far_address"
  printf '"dns":{"mode":"manual","servers":["%s","%s"]}}' "$second_server" "$far_address"
}
dhcp_request='{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}}'
dhcp_manual_request='{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"manual","servers":["10.203.0.1","10.203.0.2"]}}'

# --- a static request: address and prefix, default route, exactly the servers.
check_static() {
  local address=$1
  apply "$(static_request "$near" "$address")" || fail "static apply of $address failed"
  [[ $(near_addresses) == "$address/24" ]] || fail "address is '$(near_addresses)', not $address/24"
  [[ $(default_routes) =~ ^"default via $far_address dev $near"( |$) ]] &&
    [[ $(default_routes | wc -l) -eq 1 ]] || fail "default routes: $(default_routes)"
  [[ $(nameservers) == "$second_server $far_address" ]] || fail "resolver servers: $(nameservers)"
  grep -qx 'search brivola.test' /etc/resolv.conf || fail "the search line was lost"
  [[ $(getent ahostsv4 www.brivola.test | awk 'NR == 1 {print $1}') == 10.203.0.7 ]] ||
    fail "names do not resolve through the servers set"
  [[ $(adapter_line) == "$near "*" up $address/24 $far_address $second_server,$far_address" ]] ||
    fail "adapter listing: $(adapter_line)"
  ! pgrep -x dhcpcd >/dev/null || fail "a DHCP client still runs on a static service"
}
check_static 10.203.0.20

# --- a DHCP request with automatic DNS: an address of dnsmasq's range, and
# the lease's server in place of the ones set by hand.
apply "$dhcp_request" || fail "DHCP apply failed"
address=$(near_addresses)
[[ $address =~ ^10\.203\.0\.([0-9]+)/24$ ]] && ((BASH_REMATCH[1] >= 100 && BASH_REMATCH[1] <= 150)) ||
  fail "address '$address' is not from dnsmasq's range"
[[ $(default_routes | wc -l) -eq 1 && $(default_routes) == "default via $far_address dev $near "* ]] ||
  fail "default routes after DHCP: $(default_routes)"
[[ $(nameservers) == "$far_address" ]] || fail "resolver servers after DHCP: $(nameservers)"
! grep -q '^# networksetup' /etc/resolv.conf || fail "set-aside lines left after Empty"
grep -qx 'search brivola.test' /etc/resolv.conf || fail "the search line was lost"
[[ $(adapter_line) == "$near "*" up $address $far_address $far_address" ]] ||
  fail "adapter listing after DHCP: $(adapter_line)"

# --- a renewed lease with another server: the DHCP client's hook puts it in
# use however late it comes, and servers set by hand stay in use through it.
start_dnsmasq "$second_server"
kill -USR1 "$(cat "/run/dhcpcd/$near-4.pid")"
wait_for '[[ $(nameservers) == "$second_server" ]]' ||
  fail "the renewed lease's server is not in use: $(nameservers)"
apply "$dhcp_manual_request" ||
  fail "DHCP apply with servers set by hand failed"
[[ $(nameservers) == "$far_address $second_server" ]] || fail "servers set by hand: $(nameservers)"
start_dnsmasq "$far_address"
kill -USR1 "$(cat "/run/dhcpcd/$near-4.pid")"
marked="# networksetup: automatic nameserver $far_address"
wait_for 'grep -qx "$marked" /etc/resolv.conf' || fail "the renewed lease's server was not set aside"
[[ $(nameservers) == "$far_address $second_server" ]] ||
  fail "a renewal undid the servers set by hand: $(nameservers)"
apply "$dhcp_request" || fail "DHCP apply failed"
[[ $(nameservers) == "$far_address" ]] || fail "Empty did not bring the lease's server back"

# --- back to static: the DHCP client stops and its address and route go.
check_static 10.203.0.21

# --- refusals: the stand-in's own line and status 1, and nothing changed.
before=$(state)
set +e
apply "$(static_request eth9 10.203.0.30)"
apply_status=$?
set -e
[[ $apply_status -eq 1 ]] || fail "--apply for an unknown service ended with $apply_status"
grep -q 'eth9 no es un servicio de red conocido' "$work/apply.err" ||
  fail "unexpected message: $(cat "$work/apply.err")"

# Without a DHCP client: an empty, unusable file in its place.
touch "$work/no-client"
mount --bind "$work/no-client" "$(command -v dhcpcd)"
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
refusals=(
  "eth9 no es un servicio de red conocido|$bin/networksetup -setdnsservers eth9 Empty"
  "eth9 no es un servicio de red conocido|$bin/networksetup -setdhcp eth9"
  "falta el programa dhcpcd (paquete dhcpcd-base)|$bin/networksetup -setdhcp $near"
  "permiso denegado: cambiar la red necesita derechos de administrador|${nobody[*]} $bin/networksetup -setmanual $near 10.203.0.31 255.255.255.0 $far_address"
  "dirección IPv4 no válida: 10.203.0.300|$bin/networksetup -setmanual $near 10.203.0.300 255.255.255.0 $far_address"
  "la puerta de enlace 10.203.1.1 no está en la subred 10.203.0.31/24|$bin/networksetup -setmanual $near 10.203.0.31 255.255.255.0 10.203.1.1"
  "servidor DNS no válido: 10.203.0.x|$bin/networksetup -setdnsservers $near 10.203.0.1 10.203.0.x"
)
for refusal in "${refusals[@]}"; do
  message=${refusal%%|*}
  read -ra command <<<"${refusal#*|}"
  set +e
  "${command[@]}" >"$work/tool.out" 2>"$work/tool.err"
  tool_status=$?
  set -e
  [[ $tool_status -eq 1 && $(cat "$work/tool.err") == "$message" ]] ||
    fail "${command[*]}: status $tool_status, '$(cat "$work/tool.err")' instead of '$message'"
done
umount "$(command -v dhcpcd)"
[[ $(state) == "$before" ]] || fail "a refused command changed the network"

# --- the interface summary: no wireless interface, no SSID line.
"$bin/ipconfig" getsummary en0 >"$work/summary.out" 2>"$work/summary.err" ||
  fail "ipconfig without Wi-Fi failed: $(cat "$work/summary.err")"
[[ ! -s "$work/summary.out" ]] || fail "ipconfig without Wi-Fi printed: $(cat "$work/summary.out")"
if "$bin/ipconfig" getsummary en1 2>"$work/summary.err"; then fail "ipconfig took en1"; fi
[[ $(cat "$work/summary.err") == "uso: ipconfig getsummary en0" ]] ||
  fail "ipconfig's usage line: $(cat "$work/summary.err")"

# The near end shown as a wireless interface (a private view of sysfs) joined
# to a network, as iw tells it.
iw_path=$(command -v iw) || fail "iw is missing (package iw)"
mkdir -p "$work/sys-net/lo" "$work/sys-net/$near/wireless"
mount --bind "$work/sys-net" /sys/class/net
printf 'Connected to 0a:1b:2c:3d:4e:5f (on %s)\n\tSSID: Caf\\xc3\\xa9 \\x5c Wi-Fi\n\tfreq: 5180\n' \
  "$near" >"$work/iw-link.txt"
printf '#!/bin/sh\n[ "$*" = "dev %s link" ] || exit 2\nexec cat "%s"\n' "$near" "$work/iw-link.txt" \
  >"$work/iw"
chmod +x "$work/iw"
mount --bind "$work/iw" "$iw_path"
"$bin/ipconfig" getsummary en0 >"$work/summary.out" 2>"$work/summary.err" ||
  fail "ipconfig failed: $(cat "$work/summary.err")"
[[ $(cat "$work/summary.out") == 'SSID : Café \ Wi-Fi' ]] ||
  fail "ipconfig printed: $(cat "$work/summary.out")"
umount "$iw_path" /sys/class/net

echo "network test passed"
