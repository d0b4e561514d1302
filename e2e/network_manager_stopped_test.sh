#!/usr/bin/env bash
# `brivola --apply` while the NetworkManager that manages the interface runs
# but does not answer (stopped with SIGSTOP, as a hung one would be): the
# apply fails with one line, starts no DHCP client, leaves the resolver file
# and the interface alone, and once NetworkManager goes on the device holds
# only its earlier address. A NetworkManager that has ended while its bus
# runs is one that does not run: the change is made without it.
#
# The namespaces, the link and its DHCP server are netns.sh's; NetworkManager
# runs there as network_manager.sh starts it. This machine's network,
# resolver, system bus and NetworkManager are never touched.
#
# Usage: network_manager_stopped_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"
export LC_ALL=C

source "$(dirname "${BASH_SOURCE[0]}")/network_manager.sh"

dhcp_clients() { ps -e -o pid=,comm= | awk '$2 ~ /^(dhcpcd|dhclient|udhcpc)$/' || true; }
nm_stopped=
more_state() {
  echo "--- DHCP clients:"; dhcp_clients
  echo "--- NetworkManager:"; [[ -n $nm_stopped ]] && echo "(stopped)"
  tail -20 "$work/nm.log" 2>/dev/null || true
}

# --- an address of NetworkManager's own, from a static apply.
apply "$(static_request "$near" 10.203.0.20)" || fail "static apply failed: $(cat "$work/apply.err")"
[[ $(near_addresses) == 10.203.0.20/24 ]] || fail "addresses after the static apply: $(near_addresses)"

# --- NetworkManager stopped: a DHCP apply is refused, and nothing changes.
before=$(state)
resolv_before=$(stat -c '%i %Y %s' /etc/resolv.conf)
kill -STOP "$nm_pid"
nm_stopped=1
apply_refused "$dhcp_request" \
  "-setdhcp $near\` falló (código Some(1)): NetworkManager está en marcha pero no responde: no dijo en 10 s si gestiona $near; no se cambió nada"
[[ $(awk '{print $3}' "/proc/$nm_pid/stat") == T ]] ||
  fail "NetworkManager did not stay stopped during the apply"
[[ -z $(dhcp_clients) ]] || fail "a DHCP client was started: $(dhcp_clients)"
[[ $(stat -c '%i %Y %s' /etc/resolv.conf) == "$resolv_before" ]] || fail "the resolver file changed"
[[ $(state) == "$before" ]] || fail "the apply changed the network:"$'\n'"$(diff <(echo "$before") <(state))"
kill -CONT "$nm_pid"
nm_stopped=
# Once it goes on, NetworkManager finds nothing of anyone else's to take back.
wait_for '[[ $(nmcli -g GENERAL.STATE device show "$near" 2>/dev/null) == "100 (connected)" ]]' ||
  fail "NetworkManager did not come back"
sleep 3
[[ $(near_addresses) == 10.203.0.20/24 ]] || fail "addresses after NetworkManager went on: $(near_addresses)"
[[ -z $(dhcp_clients) ]] || fail "a DHCP client runs: $(dhcp_clients)"

# --- NetworkManager ended, its bus still up: the change is made without it.
kill "$nm_pid"
wait "$nm_pid" || true
apply "$dhcp_request" || fail "DHCP apply without NetworkManager failed: $(cat "$work/apply.err")"
[[ -n $(dhcp_clients) ]] || fail "no DHCP client runs after a DHCP apply without NetworkManager"
[[ $(near_addresses) =~ (^| )10\.203\.0\.1[0-9][0-9]/24 ]] || fail "no lease: $(near_addresses)"

echo "stopped NetworkManager test passed"
