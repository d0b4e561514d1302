#!/usr/bin/env bash
# The main road on a real network stack: `brivola --apply` changes a real
# interface's address, default route and resolver through the networksetup
# stand-in, and the adapter listing shows the result. The namespaces, the link
# and its DHCP server are netns.sh's.
#
# Usage: network_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"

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

# The user's own server line, which servers set by hand put aside and which
# comes back with automatic servers, behind a lease's.
users_server=10.203.0.99

# --- a DHCP request with automatic DNS: an address of dnsmasq's range, and
# the lease's server in place of the ones set by hand.
apply "$dhcp_request" || fail "DHCP apply failed"
address=$(near_addresses)
[[ $address =~ ^10\.203\.0\.([0-9]+)/24$ ]] && ((BASH_REMATCH[1] >= 100 && BASH_REMATCH[1] <= 150)) ||
  fail "address '$address' is not from dnsmasq's range"
[[ $(default_routes | wc -l) -eq 1 && $(default_routes) == "default via $far_address dev $near "* ]] ||
  fail "default routes after DHCP: $(default_routes)"
[[ $(nameservers) == "$far_address $users_server" ]] ||
  fail "resolver servers after DHCP: $(nameservers)"
! grep -q '^# networksetup' /etc/resolv.conf || fail "set-aside lines left after Empty"
grep -qx 'search brivola.test' /etc/resolv.conf || fail "the search line was lost"
[[ $(adapter_line) == "$near "*" up $address $far_address $far_address,$users_server" ]] ||
  fail "adapter listing after DHCP: $(adapter_line)"

# --- a renewed lease with another server: the DHCP client's hook puts it in
# use however late it comes, and servers set by hand stay in use through it.
start_dnsmasq "$second_server"
kill -USR1 "$(cat "/run/dhcpcd/$near-4.pid")"
wait_for '[[ $(nameservers) == "$second_server $users_server" ]]' ||
  fail "the renewed lease's server is not in use: $(nameservers)"
apply "$dhcp_manual_request" ||
  fail "DHCP apply with servers set by hand failed"
[[ $(nameservers) == "$far_address $second_server" ]] || fail "servers set by hand: $(nameservers)"
start_dnsmasq "$far_address"
kill -USR1 "$(cat "/run/dhcpcd/$near-4.pid")"
marked="# networksetup: set aside: nameserver $far_address # networksetup: DHCP lease on $near"
wait_for 'grep -qx "$marked" /etc/resolv.conf' || fail "the renewed lease's server was not set aside"
[[ $(nameservers) == "$far_address $second_server" ]] ||
  fail "a renewal undid the servers set by hand: $(nameservers)"
apply "$dhcp_request" || fail "DHCP apply failed"
[[ $(nameservers) == "$far_address $users_server" ]] ||
  fail "Empty did not bring the lease's server back: $(nameservers)"

# --- the DHCP client's hook: a call for an interface we started no client
# for changes nothing; an expired lease's servers go, the user's stay.
hook_env=(env -i PATH=/usr/sbin:/usr/bin
  "skip_hooks=$(ls /usr/lib/dhcpcd/dhcpcd-hooks 2>/dev/null | sed 's/^[0-9][0-9]-//' | paste -sd' ')")
cp /etc/resolv.conf "$work/before-hook"
"${hook_env[@]}" interface=veth9 reason=BOUND new_domain_name_servers=10.203.0.77 \
  "$bin/networksetup-dhcp-hook" || fail "the hook failed for another interface"
cmp -s /etc/resolv.conf "$work/before-hook" || fail "a call for another interface changed the file"
"${hook_env[@]}" interface="$near" reason=EXPIRE "$bin/networksetup-dhcp-hook" ||
  fail "the hook failed on EXPIRE"
[[ $(nameservers) == "$users_server" ]] || fail "an expired lease's servers stayed: $(nameservers)"
kill -USR1 "$(cat "/run/dhcpcd/$near-4.pid")"
wait_for '[[ $(nameservers) == "$far_address $users_server" ]]' ||
  fail "the renewed lease's server did not come back: $(nameservers)"

# --- back to static: the DHCP client stops and its address, route and
# servers go.
check_static 10.203.0.21
! grep -q 'DHCP lease' /etc/resolv.conf || fail "the stopped lease's servers stayed"
# Automatic servers on a static service: the user's own, not those of the
# lease the stopped client left on disk.
apply "$(static_auto_request 10.203.0.21)" || fail "static apply with automatic servers failed"
[[ $(nameservers) == "$users_server" ]] || fail "automatic servers on a static service: $(nameservers)"
check_static 10.203.0.21

# --- refusals: the stand-in's own line and status 1, and nothing changed.
before=$(state)
apply_refused "$(static_request eth9 10.203.0.30)" 'eth9 no es un servicio de red conocido'

# Without a DHCP client: an empty, unusable file in its place.
touch "$work/no-client"
mount --bind "$work/no-client" "$(command -v dhcpcd)"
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
  refused "$message" "${command[@]}"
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

# The summary asks the kernel, not sysfs: a private view of sysfs that marks
# the near end wireless names no network. It works for an ordinary user, as
# the watcher runs it.
mkdir -p "$work/sys-net/lo" "$work/sys-net/$near/wireless"
mount --bind "$work/sys-net" /sys/class/net
"${nobody[@]}" "$bin/ipconfig" getsummary en0 \
  >"$work/summary.out" 2>"$work/summary.err" || fail "ipconfig failed: $(cat "$work/summary.err")"
[[ ! -s "$work/summary.out" ]] || fail "ipconfig printed: $(cat "$work/summary.out")"
umount /sys/class/net

echo "network test passed"
