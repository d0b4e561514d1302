#!/usr/bin/env bash
# `brivola --apply` where NetworkManager manages the interface, tried as an
# unprivileged local user would attack it, and round after round of the two
# profiles whose switch lost the lease's DNS server.
#
# - Root changes or activates only a profile of its own: whatever a user adds
#   through NetworkManager under the name and the UUID the network-setup
#   stand-in once gave the profile it makes for a device (a profile private to
#   them with routes, a search domain and a cloned MAC of theirs; a bridge) is
#   left as the user made it, and the apply succeeds on a profile root made,
#   also after a restart has emptied /run. A user's private profile active on
#   the device is refused with one line and nothing changed.
# - From a static profile with servers to DHCP with automatic servers, the
#   device ends with the lease's server, five times over with the profile's
#   IPv6 disabled and five with it enabled.
#
# Usage: network_manager_profiles_test.sh BIN_DIR
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/network_manager.sh"
export LC_ALL=C

active_profile() { nmcli -g GENERAL.CON-UUID device show "$near"; }
device_dns() { nmcli -g IP4.DNS device show "$near"; }
# The UUID the stand-in derived for veth0's profile before: anyone could
# compute it.
old_uuid=bd823c61-dbf9-892d-a58d-1da9e41c7584
made_name="Brivola $near"
static_request=$(static_request "$near" 10.203.0.20)

useradd --no-create-home --shell /usr/sbin/nologin mallory
as_mallory=(setpriv --reuid=mallory --regid=mallory --clear-groups --inh-caps=-all)
# A profile of mallory's own, added through NetworkManager as mallory.
mallory_adds() {
  "${as_mallory[@]}" nmcli connection add connection.uuid "$old_uuid" con-name "$made_name" \
    connection.permissions user:mallory "$@" >/dev/null || fail "mallory cannot add a profile"
}
keyfile_of() { nmcli -t -f UUID,FILENAME connection show | sed -n "s/^$1://p"; }
# Everything of the planted profile: its settings as NetworkManager shows
# them, and its keyfile byte for byte.
planted() {
  nmcli -t connection show uuid "$old_uuid" | grep -E '^[a-z0-9-]+\.' |
    grep -v '^connection\.timestamp:'
  local file
  file=$(keyfile_of "$old_uuid")
  [[ -n $file ]] && stat -c '%U %a %s' "$file" && cat "$file"
}
# Nothing of mallory's profile is in force.
none_of_mallorys() {
  [[ $(active_profile) != "$old_uuid" ]] || fail "$1: mallory's profile is active"
  [[ -z $(nmcli -g connection.permissions connection show uuid "$(active_profile)") ]] ||
    fail "$1: the active profile is private to a user"
  ! ip -4 route show | grep -q '/1 ' || fail "$1: mallory's routes: $(ip -4 route show)"
  ! grep -q evil.test /etc/resolv.conf || fail "$1: mallory's search domain is in force"
  [[ $(cat "/sys/class/net/$near/address") != 02:11:22:33:44:55 ]] ||
    fail "$1: mallory's MAC address is in force"
}
record() { cat "/run/brivola/nm-profile-$near"; }

# --- mallory's profile under the old name and UUID, with routes via a host
# of theirs, a search domain and a cloned MAC.
mallory_adds type ethernet ifname "$near" ipv4.method auto \
  ipv4.routes "0.0.0.0/1 $second_server, 128.0.0.0/1 $second_server" \
  ipv4.dns-search evil.test ethernet.cloned-mac-address 02:11:22:33:44:55
nmcli device disconnect "$near" >/dev/null 2>&1 || true
before=$(planted)
[[ $before == *"user:mallory"* ]] || fail "the planted profile is not mallory's: $before"

apply "$static_request" || fail "static apply beside mallory's profile failed"
made=$(active_profile)
[[ -n $made && $made != "$old_uuid" ]] || fail "no profile of root's was made: active is '$made'"
[[ $(nmcli -g connection.id connection show uuid "$made") == "$made_name" ]] ||
  fail "the made profile is named $(nmcli -g connection.id connection show uuid "$made")"
[[ $(record) == "$made" ]] || fail "the record holds '$(record)', not $made"
[[ $(stat -c '%U %a' "/run/brivola/nm-profile-$near") == "root 600" ]] ||
  fail "the record is $(stat -c '%U %a' "/run/brivola/nm-profile-$near")"
[[ $(near_addresses) == "10.203.0.20/24" ]] || fail "addresses are '$(near_addresses)'"
none_of_mallorys "static apply"
[[ $(planted) == "$before" ]] || fail "mallory's profile changed: $(planted)"

nmcli device disconnect "$near" >/dev/null
apply "$dhcp_request" || fail "DHCP apply beside mallory's profile failed"
[[ $(active_profile) == "$made" ]] || fail "the DHCP apply did not reuse $made: $(active_profile)"
[[ $(nameservers) == "$far_address" ]] || fail "resolver servers: $(nameservers)"
none_of_mallorys "DHCP apply"
[[ $(planted) == "$before" ]] || fail "mallory's profile changed: $(planted)"

# --- after a restart (/run emptied), a bridge of mallory's under the old
# UUID: a new profile of root's, and neither the bridge nor the profile made
# before the restart is taken for it.
rm "/run/brivola/nm-profile-$near"
"${as_mallory[@]}" nmcli connection delete uuid "$old_uuid" >/dev/null
mallory_adds type bridge ifname brmallory
nmcli device disconnect "$near" >/dev/null
before=$(planted)
made_before=$(nmcli -t -f ipv4 connection show uuid "$made")
apply "$static_request" || fail "static apply beside mallory's bridge failed"
remade=$(active_profile)
[[ -n $remade && $remade != "$made" && $remade != "$old_uuid" ]] ||
  fail "no new profile of root's: active is '$remade'"
[[ $(record) == "$remade" ]] || fail "the record holds '$(record)', not $remade"
[[ $(planted) == "$before" ]] || fail "mallory's bridge changed: $(planted)"
[[ $(nmcli -t -f ipv4 connection show uuid "$made") == "$made_before" ]] ||
  fail "the profile made before the restart changed"
none_of_mallorys "static apply beside the bridge"

# --- mallory's own profile active on the device: one line, nothing changed.
"${as_mallory[@]}" nmcli connection delete uuid "$old_uuid" >/dev/null
mallory_adds type ethernet ifname "$near" ipv4.method manual ipv4.addresses 10.203.0.66/24
"${as_mallory[@]}" nmcli connection up uuid "$old_uuid" >/dev/null ||
  fail "mallory cannot activate her profile"
wait_for '[[ $(near_addresses) == 10.203.0.66/24 ]]' || fail "mallory's profile is not in force"
before=$(planted)
state_before=$(state)
apply_refused "$dhcp_request" \
  "$near tiene activo un perfil de NetworkManager privado de un usuario ($old_uuid); no se cambió nada"
[[ $(wc -l <"$work/apply.err") -eq 1 ]] || fail "more than the one line: $(cat "$work/apply.err")"
[[ $(active_profile) == "$old_uuid" ]] || fail "mallory's profile is no longer active"
[[ $(planted) == "$before" ]] || fail "mallory's active profile changed: $(planted)"
[[ $(state) == "$state_before" ]] || fail "the interface changed: $(state)"

# --- static with servers, then DHCP with automatic servers, on a profile of
# the system's: the lease's server every time.
nmcli connection add type ethernet ifname "$near" con-name wired ipv4.method auto \
  ipv6.method disabled >/dev/null
wired=$(nmcli -g connection.uuid connection show wired)
nmcli connection up uuid "$wired" >/dev/null
for ipv6 in disabled auto; do
  if [[ $ipv6 == auto ]]; then
    nmcli connection modify uuid "$wired" ipv6.method auto
    nmcli connection up uuid "$wired" >/dev/null
  fi
  for round in 1 2 3 4 5; do
    apply "$static_request" || fail "IPv6 $ipv6, round $round: static apply failed"
    [[ $(device_dns) == "$second_server | $far_address" && $(nameservers) == "$second_server $far_address" ]] ||
      fail "IPv6 $ipv6, round $round: static servers: $(device_dns) / $(nameservers)"
    apply "$dhcp_request" || fail "IPv6 $ipv6, round $round: DHCP apply failed"
    [[ $(nmcli -g DHCP4 device show "$near") == *"domain_name_servers = $far_address"* ]] ||
      fail "IPv6 $ipv6, round $round: no lease: $(nmcli -g DHCP4 device show "$near")"
    [[ $(device_dns) == "$far_address" && $(nameservers) == "$far_address" ]] ||
      fail "IPv6 $ipv6, round $round: the lease's server is missing: $(device_dns) / $(nameservers)"
    [[ $(active_profile) == "$wired" ]] || fail "IPv6 $ipv6, round $round: active is $(active_profile)"
  done
done

echo "NetworkManager profiles test passed"
