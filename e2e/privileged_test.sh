#!/usr/bin/env bash
# The privileged path tried as a local user would, and made to fail, on a real
# network stack (netns.sh): a user's lock stalls no apply; root runs no tool
# and uses no folder that another user could change; a command refused or
# failing half-way leaves the interface as it was; the resolver file stays the
# user's.
#
# Usage: privileged_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"

unchanged_since() {
  [[ $(state) == "$1" ]] || fail "$2 changed the network:"$'\n'"$(diff <(echo "$1") <(state))"
}

# Where this machine keeps ip (the stand-in looks in these folders, in order)
# and the file it is.
for dir in /usr/sbin /usr/bin /sbin /bin; do
  if [[ -x $dir/ip ]]; then ip_path=$dir/ip; break; fi
done
ip_real=$(readlink -f "$ip_path")
dhcpcd_real=$(readlink -f "$(command -v dhcpcd)")
cp "$ip_real" "$work/real-ip"

# A static start with more than the stand-in sets: a second address and a
# route of the user's, which a failed change must put back too.
apply "$(static_request "$near" 10.203.0.20)" || fail "the first static apply failed"
ip -4 address add 10.77.0.1/16 dev "$near" label "$near:extra"
ip -4 route add 10.88.0.0/16 via "$far_address" dev "$near"

# --- a user holding a lock file of the old name, in the folder where anyone
# may make one, stalls no apply; our own folder is closed to that user.
"${nobody[@]}" flock -o /run/lock/networksetup-resolv.conf.lock sleep 600 &
wait_for '! flock -n /run/lock/networksetup-resolv.conf.lock true' || fail "the user's lock"
timeout 60 "$bin/brivola" --apply "$(payload "$(static_request "$near" 10.203.0.21)")" \
  2>"$work/apply.err" || fail "an apply failed or stalled while a user held a lock"
[[ $(nameservers) == "$second_server $far_address" ]] || fail "resolver servers: $(nameservers)"
[[ $(stat -c '%u %a' /run/brivola) == "0 700" ]] || fail "/run/brivola is $(stat -c '%u %a' /run/brivola)"
if "${nobody[@]}" touch /run/brivola/network.lock 2>/dev/null; then
  fail "a user could open a lock of ours"
fi

# --- one of our locks held past its limit: one line, and nothing changed.
before=$(state)
flock -o /run/brivola/resolv.conf.lock sleep 60 &
holder=$!
wait_for '! flock -n /run/brivola/resolv.conf.lock true' || fail "the held lock"
refused "otro cambio de la red sigue en curso: /run/brivola/resolv.conf.lock lleva más de 10 s tomado; no se cambió nada" \
  "$bin/networksetup" -setdnsservers "$near" 10.203.0.5
kill "$holder"
unchanged_since "$before" "a change that could not take its lock"

# --- our folder made by someone else first: not used, nothing changed.
mv /run/brivola "$work/brivola-run"
for planted in user-folder link; do
  if [[ $planted == user-folder ]]; then
    mkdir -m 0700 /run/brivola && chown 65534:65534 /run/brivola
    reason="es del usuario 65534"
  else
    ln -s "$work/brivola-run" /run/brivola
    reason="es un enlace simbólico"
  fi
  refused "no se usa /run/brivola: $reason; no se cambió nada" \
    "$bin/networksetup" -setmanual "$near" 10.203.0.22 255.255.255.0 "$far_address"
  rm -rf /run/brivola
done
mv "$work/brivola-run" /run/brivola
unchanged_since "$before" "a change without a folder of its own"

# --- tools that another user could change never run as root.
open=$work/open
install -d -m 0755 "$open"
install -m 0755 "$bin/brivola" "$bin/networksetup" "$bin/networksetup-dhcp-hook" "$open/"
chmod 0777 "$open/networksetup"
apply_refused "$(static_request "$near" 10.203.0.22)" \
  "no se ejecuta $open/networksetup con derechos de administrador: otros usuarios pueden escribir en $open/networksetup" \
  "$open"
chmod 0755 "$open/networksetup"
chmod 0777 "$open"
apply_refused "$dhcp_request" \
  "no se ejecuta $open/networksetup con derechos de administrador: otros usuarios pueden escribir en $open" \
  "$open"
chmod 0755 "$open"
chmod 0757 "$open/networksetup-dhcp-hook"
refused "no se ejecuta $open/networksetup-dhcp-hook con derechos de administrador: otros usuarios pueden escribir en $open/networksetup-dhcp-hook" \
  "$open/networksetup" -setdhcp "$near"
# A system program the stand-in runs, replaced by one anybody may change.
printf '#!/bin/sh\nexec %s "$@"\n' "$work/real-ip" >"$work/open-ip"
chmod 0777 "$work/open-ip"
mount --bind "$work/open-ip" "$ip_real"
refused "no se ejecuta $ip_path con derechos de administrador: otros usuarios pueden escribir en $ip_real" \
  "$bin/networksetup" -setmanual "$near" 10.203.0.22 255.255.255.0 "$far_address"
umount "$ip_real"
unchanged_since "$before" "a refused tool"

# --- a gateway on the subnet's broadcast address: the kernel would refuse
# its route only after the address had changed, so it is refused first.
apply_refused "$(static_request "$near" 10.203.0.22 10.203.0.255)" \
  "la puerta de enlace 10.203.0.255 es la dirección de difusión de la subred 10.203.0.0/24"
unchanged_since "$before" "a broadcast gateway"

# --- a later step that fails puts the interface back: addresses (the second
# one and its label included), the default route and the user's route.
printf '#!/bin/sh\ncase "$*" in *"default via 10.203.0.254 "*)\n  echo "RTNETLINK answers: forced failure" >&2; exit 2;;\nesac\nexec %s "$@"\n' \
  "$work/real-ip" >"$work/failing-ip"
chmod 0755 "$work/failing-ip"
mount --bind "$work/failing-ip" "$ip_real"
apply_refused "$(static_request "$near" 10.203.0.40 10.203.0.254)" \
  "ip: RTNETLINK answers: forced failure; $near quedó como estaba"
umount "$ip_real"
unchanged_since "$before" "a failed static change"

# A DHCP change whose client cannot start.
printf '#!/bin/sh\ncase "$*" in *--background*)\n  echo "forced failure" >&2; exit 1;;\nesac\nexit 0\n' \
  >"$work/failing-dhcpcd"
chmod 0755 "$work/failing-dhcpcd"
mount --bind "$work/failing-dhcpcd" "$dhcpcd_real"
refused "dhcpcd: forced failure; $near quedó como estaba" "$bin/networksetup" -setdhcp "$near"
umount "$dhcpcd_real"
unchanged_since "$before" "a failed DHCP change"

# A static change that fails on a DHCP service gives it back its lease's
# address and route and its client, whose hook still keeps the lease's servers.
apply "$dhcp_request" || fail "DHCP apply failed"
# The client takes its lease in the background: what it brings is known once
# its hook has written the lease's servers.
wait_for 'grep -q "DHCP lease on $near" /etc/resolv.conf' || fail "no lease servers after DHCP"
leased=$(near_addresses)
leased_route=$(default_routes)
mount --bind "$work/failing-ip" "$ip_real"
apply_refused "$(static_request "$near" 10.203.0.40 10.203.0.254)" "$near quedó como estaba"
umount "$ip_real"
[[ $(near_addresses) == "$leased" ]] || fail "addresses after the failed change: $(near_addresses)"
[[ $(default_routes) == "$leased_route" ]] || fail "default route after it: $(default_routes)"
pgrep -x dhcpcd >/dev/null || fail "the DHCP client was not started again"
wait_for 'grep -q "^nameserver $far_address # networksetup: DHCP lease on $near" /etc/resolv.conf' ||
  fail "the restarted client's lease servers are not in use"
apply "$(static_request "$near" 10.203.0.21)" || fail "back to static failed"

# --- the resolver file is the user's: a file of their own (not a mount
# point, so it is replaced whole), with comments and lines of other programs.
private_etc
printf '%s\n' "# the user's own" 'search brivola.test' 'nameserver 10.203.0.99   # the office' \
  '; a line of another program' 'options timeout:2 attempts:1' >/etc/resolv.conf
chown 65534:65534 /etc/resolv.conf
chmod 0640 /etc/resolv.conf
cp -p /etc/resolv.conf "$work/users.conf"
apply "$(static_request "$near" 10.203.0.23)" || fail "static apply with servers set by hand failed"
[[ $(nameservers) == "$second_server $far_address" ]] || fail "resolver servers: $(nameservers)"
grep -qxF '# networksetup: set aside: nameserver 10.203.0.99   # the office' /etc/resolv.conf ||
  fail "the user's server was not set aside whole"
apply "$(static_auto_request 10.203.0.23)" || fail "static apply with automatic servers failed"
cmp -s /etc/resolv.conf "$work/users.conf" ||
  fail "the user's file did not come back byte for byte:"$'\n'"$(diff "$work/users.conf" /etc/resolv.conf)"
[[ $(stat -c '%u %g %a' /etc/resolv.conf) == "65534 65534 640" ]] ||
  fail "owner and mode became $(stat -c '%u %g %a' /etc/resolv.conf)"

# A link to a file is written through and stays a link.
mkdir -p /run/resolver
cp "$work/users.conf" /run/resolver/resolv.conf
ln -sfn /run/resolver/resolv.conf /etc/resolv.conf
apply "$(static_request "$near" 10.203.0.23)" || fail "apply through a link failed"
[[ $(readlink /etc/resolv.conf) == /run/resolver/resolv.conf ]] || fail "the link was replaced"
[[ $(nameservers) == "$second_server $far_address" ]] || fail "servers through the link: $(nameservers)"

# A link to nothing, as a stopped resolver service leaves it, is refused and left.
ln -sfn /run/stopped-resolver/stub-resolv.conf /etc/resolv.conf
apply_refused "$(static_request "$near" 10.203.0.23)" \
  "/etc/resolv.conf es un enlace a /run/stopped-resolver/stub-resolv.conf, que no existe"
[[ $(readlink /etc/resolv.conf) == /run/stopped-resolver/stub-resolv.conf ]] ||
  fail "the dangling link was replaced"
[[ ! -e /run/stopped-resolver ]] || fail "the link's target was made"

echo "privileged path test passed"
