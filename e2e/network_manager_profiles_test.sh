#!/usr/bin/env bash
# `brivola --apply` where NetworkManager manages the interface, tried as an
# unprivileged local user would attack it, and round after round of the two
# profiles whose switch lost the lease's DNS server.
#
# - Root changes or activates only a profile of its own: whatever a user adds
#   through NetworkManager under the name and the UUID the network-setup
#   stand-in once gave the profile it makes for a device (a profile private to
#   them with routes, a search domain and a cloned MAC of theirs; a bridge) is
#   left as the user made it, and the apply succeeds on a profile root made.
#   A user's private profile active on the device is refused with one line
#   and nothing changed.
# - The device keeps that one profile of root's through restarts: after the
#   user disconnects it, an apply and a restart (/run emptied), three times
#   over, the same profile comes up with the last apply's address. Its record
#   is kept in a folder of root's that no user can write, and a folder or
#   link planted there is refused.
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
record_file=/var/lib/brivola/nm-profile-$near
record() { cat "$record_file"; }
# The profiles of root's for the device: named as the tool names them, and
# private to no user.
roots_profiles() {
  local uuid
  for uuid in $(nmcli -g UUID connection show); do
    if [[ $(nmcli -g connection.id connection show uuid "$uuid") == "$made_name" &&
      -z $(nmcli -g connection.permissions connection show uuid "$uuid") ]]; then
      echo "$uuid"
    fi
  done
}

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
[[ $(stat -c '%U %a' /var/lib/brivola "$record_file") == $'root 700\nroot 600' ]] ||
  fail "the record's folder and file are $(stat -c '%U %a' /var/lib/brivola "$record_file")"
if "${as_mallory[@]}" touch /var/lib/brivola/planted 2>/dev/null; then
  fail "a user could make a file in the record's folder"
fi
[[ $(near_addresses) == "10.203.0.20/24" ]] || fail "addresses are '$(near_addresses)'"
none_of_mallorys "static apply"
[[ $(planted) == "$before" ]] || fail "mallory's profile changed: $(planted)"

nmcli device disconnect "$near" >/dev/null
apply "$dhcp_request" || fail "DHCP apply beside mallory's profile failed"
[[ $(active_profile) == "$made" ]] || fail "the DHCP apply did not reuse $made: $(active_profile)"
[[ $(nameservers) == "$far_address" ]] || fail "resolver servers: $(nameservers)"
none_of_mallorys "DHCP apply"
[[ $(planted) == "$before" ]] || fail "mallory's profile changed: $(planted)"

# --- three rounds of a disconnect by mallory, an apply and a restart, with a
# bridge of mallory's under the old UUID: the profile made first comes up
# after each restart with the last apply's address, and no other is made.
"${as_mallory[@]}" nmcli connection delete uuid "$old_uuid" >/dev/null
mallory_adds type bridge ifname brmallory
before=$(planted)
for round in 1 2 3; do
  "${as_mallory[@]}" nmcli device disconnect "$near" >/dev/null || fail "mallory cannot disconnect"
  apply "$(static_request "$near" "10.203.0.2$round")" || fail "round $round: the apply failed"
  [[ $(active_profile) == "$made" ]] || fail "round $round: the apply did not reuse $made: $(active_profile)"
  restart_network_manager
  [[ ! -e /run/brivola ]] || fail "round $round: /run was not emptied"
  wait_for '[[ $(active_profile) == "$made" && $(near_addresses) == "10.203.0.2$round/24" ]]' ||
    fail "round $round: after the restart $(active_profile) is active with '$(near_addresses)'"
  [[ $(roots_profiles) == "$made" ]] || fail "round $round: root's profiles: $(roots_profiles)"
  [[ $(record) == "$made" ]] || fail "round $round: the record holds '$(record)'"
  [[ $(planted) == "$before" ]] || fail "round $round: mallory's bridge changed: $(planted)"
  none_of_mallorys "round $round"
done

# --- the record's folder made by someone else, or under a folder others may
# write: not used, nothing changed.
mv /var/lib/brivola "$work/brivola-state"
"${as_mallory[@]}" nmcli device disconnect "$near" >/dev/null
state_before=$(state)
for planted in user-folder link open-parent; do
  case $planted in
    user-folder)
      install -d -m 0700 -o mallory /var/lib/brivola
      reason="es del usuario $(id -u mallory)"
      ;;
    link)
      ln -s "$work/brivola-state" /var/lib/brivola
      reason="es un enlace simbólico"
      ;;
    open-parent)
      chmod 1777 /var/lib
      reason="otros usuarios pueden escribir en /var/lib (modo 1777)"
      ;;
  esac
  apply_refused "$static_request" "no se usa /var/lib/brivola: $reason; no se cambió nada"
  [[ $(state) == "$state_before" ]] || fail "$planted: the interface changed: $(state)"
  [[ $(roots_profiles) == "$made" ]] || fail "$planted: root's profiles: $(roots_profiles)"
  chmod 0755 /var/lib
  rm -rf /var/lib/brivola
done
mv "$work/brivola-state" /var/lib/brivola
[[ $(record) == "$made" ]] || fail "the record holds '$(record)'"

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
