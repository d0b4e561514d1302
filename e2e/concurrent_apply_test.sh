#!/usr/bin/env bash
# Two `brivola --apply` runs started together (two users, or the application
# and a script), round after round with different overlaps and in both
# orders: the second waits for the first and then runs whole, both succeed,
# and the interface always ends with one request whole, never one's address
# with the other's DNS servers.
#
# Usage: concurrent_apply_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"

# DHCP with servers by hand, and a static address with a server of its own.
dhcp_payload=$(payload "$dhcp_manual_request")
static_payload=$(payload "{\"adapter\":\"$near\",\"ipv4\":{\"mode\":\"static\",\"address\":\"10.203.0.41\",\"prefix\":24,\"gateway\":\"$far_address\"},\"dns\":{\"mode\":\"manual\",\"servers\":[\"10.203.0.5\"]}}")

# Which request the interface holds whole: "dhcp", "static", or what it holds.
outcome() {
  local addresses servers
  addresses=$(near_addresses) servers=$(nameservers)
  if [[ $addresses =~ ^10\.203\.0\.1[0-9][0-9]/24$ && $servers == "$far_address $second_server" ]] &&
    pgrep -x dhcpcd >/dev/null; then
    echo dhcp
  elif [[ $addresses == 10.203.0.41/24 && $servers == 10.203.0.5 ]] && ! pgrep -x dhcpcd >/dev/null; then
    echo static
  else
    echo "addresses '$addresses', servers '$servers', DHCP client: $(pgrep -x dhcpcd || echo none)"
  fi
}

round=0
for order in "dhcp static" "static dhcp"; do
  read -r first second <<<"$order"
  for delay in 0 0.02 0.05 0.1 0.2 0.4 0.7 1.2; do
    round=$((round + 1))
    first_payload=${first}_payload second_payload=${second}_payload
    "$bin/brivola" --apply "${!first_payload}" >/dev/null 2>"$work/first.err" &
    first_pid=$!
    sleep "$delay"
    "$bin/brivola" --apply "${!second_payload}" >/dev/null 2>"$work/second.err" &
    second_pid=$!
    first_status=0 second_status=0
    wait "$first_pid" || first_status=$?
    wait "$second_pid" || second_status=$?
    [[ $first_status -eq 0 && $second_status -eq 0 ]] ||
      fail "round $round ($first, then $second after $delay s): statuses $first_status and $second_status:" \
        "$(cat "$work/first.err" "$work/second.err")"
    result=$(outcome)
    [[ $result == dhcp || $result == static ]] ||
      fail "round $round ($first, then $second after $delay s) left no request whole: $result"
  done
done

echo "concurrent apply test passed ($round rounds)"
