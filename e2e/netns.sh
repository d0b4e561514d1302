# The network the stand-in tests change, sourced by each of them: namespaces
# of the test's own (network, mount, PID, UTS, IPC), a veth pair whose near end
# is the service under test and whose far end lives in a second network
# namespace with dnsmasq serving DHCP and DNS on addresses of the test's own.
# /run, /var/lib (with the DHCP client's lease folder and the tools' own
# folder), /sys and /etc/resolv.conf are private mounts, so this machine's
# interfaces, resolver and files are never touched and no packet leaves the
# namespaces. When the test ends, however it ends,
# the PID namespace takes every process it started along, and the namespaces
# and mounts go with them.
#
# A test script sources this file first with its own arguments (BIN_DIR, the
# folder of brivola and the stand-ins). Outside, the script is run again
# inside the namespaces; inside, $bin is a root-owned copy of the programs,
# as an installation lays them out, and $work a private folder. A test that
# needs shorter leases sets lease_time (dnsmasq's form, 2m at the least) first,
# and one whose leases name a time server sets ntp_server.
set -euo pipefail
[[ -n "${NETWORK_TEST_TRACE-}" ]] && set -x

if [[ "${1-}" != --inside ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: the network test needs root to make its namespaces"
    exit 77
  fi
  source_bin=$(cd "$1" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Root runs only tools that nobody else can change, in folders nobody else
  # can change: the tests run a copy laid out as installed.
  install -d -m 0755 "$work/bin"
  for program in brivola networksetup networksetup-dhcp-hook ipconfig adapters_probe; do
    install -m 0755 "$source_bin/$program" "$work/bin/"
  done
  status=0
  unshare --net --mount --uts --ipc --pid --fork --kill-child --mount-proc \
    bash "$0" --inside "$work/bin" "$work" || status=$?
  exit "$status"
fi

bin=$2
work=$3
near=veth0
far_address=10.203.0.1
second_server=10.203.0.2
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)

fail() {
  echo "FAIL: $*" >&2
  {
    echo "--- last apply, standard error:"; cat "$work/apply.err" 2>/dev/null || true
    echo "--- addresses:"; ip -4 -br address show
    echo "--- routes:"; ip -4 route show
    echo "--- /etc/resolv.conf:"; cat /etc/resolv.conf
    echo "--- adapters:"; "$bin/adapters_probe" || true
    echo "--- dnsmasq:"; tail -20 "$work/dnsmasq.log" 2>/dev/null || true
    # A test's own state, when it has more to show.
    if declare -F more_state >/dev/null; then more_state; fi
  } >&2
  exit 1
}

# A command that fails outside a check ends the test under set -e; it says
# where, and what the network held then (a part under set +e checks statuses
# itself).
trap 'failed_status=$?; [[ $- != *e* ]] || fail "line $LINENO of ${BASH_SOURCE[0]##*/}: a command failed (status $failed_status)"' ERR

# --- private mounts: nothing below changes a file of this machine.
mount --make-rprivate /
mount -t tmpfs -o mode=0755 tmpfs /run
# As on Debian: a folder where any user may create lock files.
mkdir -p -m 1777 /run/lock
# /var/lib as an overlay over this machine's, whose writes land in $work,
# without a folder of the tools' own: what they keep across restarts is the
# test's.
install -d -m 0755 "$work/var-lib-upper" "$work/var-lib-work"
mount -t overlay overlay \
  -o "lowerdir=/var/lib,upperdir=$work/var-lib-upper,workdir=$work/var-lib-work" /var/lib ||
  fail "cannot make a private /var/lib"
rm -rf /var/lib/brivola
[[ -d /var/lib/dhcpcd ]] || fail "dhcpcd's lease folder is missing (package dhcpcd-base)"
mount -t tmpfs -o mode=0755 tmpfs /var/lib/dhcpcd
mount -t sysfs sysfs /sys
# The DHCP client logs to the system log; keep its lines out of this machine's.
if [[ -e /dev/log ]]; then mount --bind /dev/null /dev/log; fi
printf 'search brivola.test\nnameserver 10.203.0.99\noptions timeout:2 attempts:1\n' \
  >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

# A private /etc that the test may change whole (an overlay over this
# machine's, whose writes land in $work): for a resolver file that is not a
# mount point, or is a link.
private_etc() {
  umount /etc/resolv.conf
  mkdir -p "$work/etc-upper" "$work/etc-work"
  mount -t overlay overlay \
    -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" /etc ||
    fail "cannot make a private /etc"
}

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
    --dhcp-range=10.203.0.100,10.203.0.150,255.255.255.0,${lease_time:-1h} \
    --dhcp-option=option:router,$far_address --dhcp-option=option:dns-server,"$1" \
    ${ntp_server:+--dhcp-option=option:ntp-server,$ntp_server} \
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

# Applies the request in $1 with brivola's privileged mode ($2: another copy).
apply() {
  "${2:-$bin}/brivola" --apply "$(payload "$1")" >"$work/apply.out" 2>"$work/apply.err"
}

# Applies the request in $1 as apply does ($3: another copy), which must fail
# with status 1 and a standard error holding the text $2.
apply_refused() {
  local status=0
  apply "$1" "${3-}" || status=$?
  [[ $status -eq 1 ]] || fail "apply ended with status $status instead of 1"
  grep -qF -- "$2" "$work/apply.err" || fail "apply said '$(cat "$work/apply.err")', not '$2'"
}

# Runs the command, which must fail with status 1 and exactly the line $1 on
# standard error.
refused() {
  local message=$1 status=0
  shift
  "$@" >"$work/tool.out" 2>"$work/tool.err" || status=$?
  [[ $status -eq 1 && $(cat "$work/tool.err") == "$message" ]] ||
    fail "$*: status $status, '$(cat "$work/tool.err")' instead of '$message'"
}

near_addresses() { ip -4 -br address show dev "$near" | awk '{$1=$2=""; print substr($0, 3)}'; }
default_routes() { ip -4 route show default; }
nameservers() { awk '$1 == "nameserver" {print $2}' /etc/resolv.conf | paste -sd' '; }
adapter_line() { "$bin/adapters_probe" | awk -v n="$near" '$1 == n'; }
# Everything an apply may change, in full.
state() {
  ip -4 -o address show
  ip -4 route show table main
  cat /etc/resolv.conf
  ls -l /etc/resolv.conf
}

static_request() {
  printf '{"adapter":"%s","ipv4":{"mode":"static","address":"%s","prefix":24,"gateway":"%s"},' \
    "$1" "$2" "${3:-$far_address}"
  printf '"dns":{"mode":"manual","servers":["%s","%s"]}}' "$second_server" "$far_address"
}
static_auto_request() {
  printf '{"adapter":"%s","ipv4":{"mode":"static","address":"%s","prefix":24,"gateway":"%s"},' \
    "$near" "$1" "$far_address"
  printf '"dns":{"mode":"auto"}}'
}
dhcp_request='{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}}'
dhcp_manual_request='{"adapter":"veth0","ipv4":{"mode":"dhcp"},"dns":{"mode":"manual","servers":["10.203.0.1","10.203.0.2"]}}'
