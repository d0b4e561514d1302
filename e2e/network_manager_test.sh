#!/usr/bin/env bash
# `brivola --apply` on an interface that a real NetworkManager manages: the
# networksetup stand-in changes NetworkManager's profile for the device, and
# what the profile says holds on the interface, also after the lease the
# interface had before has come up for renewal and run out.
#
# The namespaces, the link and its DHCP server are netns.sh's, with leases of
# two minutes (dnsmasq's shortest); NetworkManager runs there as
# network_manager.sh starts it. This machine's network, resolver, system bus
# and NetworkManager are never touched.
#
# Usage: network_manager_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
lease_time=2m
lease_seconds=120
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"
export LC_ALL=C

source "$(dirname "${BASH_SOURCE[0]}")/network_manager.sh"

# --- helpers.
active_profile() { nmcli -g GENERAL.CON-UUID device show "$near"; }
profile_ipv4() {
  nmcli -t -f ipv4.method,ipv4.addresses,ipv4.gateway,ipv4.dns,ipv4.ignore-auto-dns \
    connection show uuid "$1" | paste -sd' '
}
dhcp_clients() { ps -e -o pid=,comm= | awk '$2 ~ /^(dhcpcd|dhclient|udhcpc)$/' || true; }
dhcp_exchanges() { grep -cE 'DHCP(DISCOVER|REQUEST)' "$work/dnsmasq.log" || true; }
# The lease's start, in seconds since the epoch, from dnsmasq's lease file
# (which holds each lease's end).
lease_start() { awk -v t="$lease_seconds" 'NR == 1 {print $1 - t}' "$work/dnsmasq.leases"; }
# Sleeps until the lease that began at $1 is past its renewal (half its time),
# rebinding and end, with a margin.
wait_past_lease() {
  local until=$(($1 + lease_seconds + 10)) now
  now=$(date +%s)
  ((until > now)) && sleep $((until - now))
  return 0
}
one_default_route() {
  [[ $(default_routes | wc -l) -eq 1 && $(default_routes) == "default via $far_address dev $near "* ]]
}

static_request=$(static_request "$near" 10.203.0.20)
static_profile="ipv4.method:manual ipv4.addresses:10.203.0.20/24 ipv4.gateway:$far_address"
static_profile+=" ipv4.dns:$second_server,$far_address ipv4.ignore-auto-dns:yes"
dhcp_profile="ipv4.method:auto ipv4.addresses: ipv4.gateway: ipv4.dns: ipv4.ignore-auto-dns:no"

# The interface holds what the static request says, and so does the profile $1.
check_static() {
  [[ $(near_addresses) == "10.203.0.20/24" ]] || fail "$2: addresses are '$(near_addresses)'"
  one_default_route || fail "$2: default routes: $(default_routes)"
  [[ $(nameservers) == "$second_server $far_address" ]] || fail "$2: resolver servers: $(nameservers)"
  [[ $(active_profile) == "$1" ]] || fail "$2: active profile is $(active_profile), not $1"
  [[ $(profile_ipv4 "$1") == "$static_profile" ]] || fail "$2: profile says $(profile_ipv4 "$1")"
  [[ -z $(dhcp_clients) ]] || fail "$2: a DHCP client runs: $(dhcp_clients)"
  [[ $(adapter_line) == "$near "*" up 10.203.0.20/24 $far_address $second_server,$far_address" ]] ||
    fail "$2: adapter listing: $(adapter_line)"
}

# One address of dnsmasq's range, its router and server; the profile $1 says DHCP.
check_dhcp() {
  [[ $(near_addresses) =~ ^10\.203\.0\.([0-9]+)/24$ ]] &&
    ((BASH_REMATCH[1] >= 100 && BASH_REMATCH[1] <= 150)) ||
    fail "$2: addresses are '$(near_addresses)'"
  one_default_route || fail "$2: default routes: $(default_routes)"
  [[ $(nameservers) == "$far_address" ]] || fail "$2: resolver servers: $(nameservers)"
  [[ $(active_profile) == "$1" ]] || fail "$2: active profile is $(active_profile), not $1"
  [[ $(profile_ipv4 "$1") == "$dhcp_profile" ]] || fail "$2: profile says $(profile_ipv4 "$1")"
  [[ -z $(dhcp_clients) ]] || fail "$2: a DHCP client beside NetworkManager's runs: $(dhcp_clients)"
  [[ $(adapter_line) == "$near "*" up $(near_addresses) $far_address $far_address" ]] ||
    fail "$2: adapter listing: $(adapter_line)"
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

# --- servers of both families: each in its family's setting, none from the lease.
apply '{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"manual","servers":["2001:db8:0::53","10.203.0.2"]}}' ||
  fail "DHCP apply with an IPv6 server failed"
[[ $(nmcli -t -f ipv4.dns,ipv4.ignore-auto-dns,ipv6.dns,ipv6.ignore-auto-dns connection show uuid "$made" |
  paste -sd' ') == "ipv4.dns:$second_server ipv4.ignore-auto-dns:yes ipv6.dns:2001:db8::53 ipv6.ignore-auto-dns:yes" ]] ||
  fail "servers of both families: $(nmcli -t -f ipv4.dns,ipv6.dns connection show uuid "$made" | paste -sd' ')"
# NetworkManager writes a profile's IPv4 servers before its IPv6 ones.
[[ $(nameservers) == "$second_server 2001:db8::53" ]] || fail "resolver servers: $(nameservers)"
apply "$dhcp_request" || fail "DHCP apply failed"
check_dhcp "$made" "back to automatic servers"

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
