#!/usr/bin/env bash
# What the invoker of the privileged path hands down through pkexec or sudo
# (environment, open descriptors, interval timers, personality, umask, nice
# value, resource limits, signals, timer slack, OOM score adjustment, CPU
# affinity, scheduling policy, I/O priority) reaches neither root's work nor
# the DHCP client it leaves running and the system hooks that client runs; a
# command ended by a signal is said by name and stops the apply; the result
# file ends as the caller's own write would leave it.
#
# Usage: invoker_test.sh BIN_DIR   (BIN_DIR holds brivola and the stand-ins)
ntp_server=10.203.0.1
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh" "$@"

# The DHCP client's processes (the daemon and its helpers), for the report.
more_state() {
  echo "--- dhcpcd:"
  local pid
  for pid in $(pgrep -x dhcpcd); do
    echo "$pid: $(grep -E '^(Umask|SigBlk|SigIgn|Cpus_allowed_list)' "/proc/$pid/status" | paste -sd' ')" \
      "nice $(nice_of "$pid") $(process_state "$pid")"
    grep -E 'file size|open files|processes' "/proc/$pid/limits"
  done
  echo "--- the hooks' state:"; cat /run/hook-state 2>/dev/null || true
  echo "--- made since the apply:"; find /run /var/lib/dhcpcd /etc -newer "$work/marker" -ls 2>/dev/null
}

nice_of() { awk '{print $19}' "/proc/$1/stat"; }
# A process's timer slack, OOM score adjustment, processors, scheduling policy
# and I/O priority, on one line.
process_state() {
  local policy
  policy=$(chrt -p "$1") || return 1
  policy=${policy%%$'\n'*}
  printf '%s %s %s %s %s\n' "$(cat "/proc/$1/timerslack_ns")" "$(cat "/proc/$1/oom_score_adj")" \
    "$(awk '$1 == "Cpus_allowed_list:" {print $2}' "/proc/$1/status")" "${policy##* }" \
    "$(ionice -p "$1")"
}
# What a process nobody narrowed has: the kernel's timer slack, no OOM score
# adjustment, every processor a request for all gives (as many as the cpuset
# allows), SCHED_OTHER and the I/O class none.
every_cpu=$(taskset -c "$(cat /sys/devices/system/cpu/possible)" \
  awk '$1 == "Cpus_allowed_list:" {print $2}' /proc/self/status)
clean_state="50000 0 $every_cpu SCHED_OTHER $(ionice -c 0 ionice)"

# The soft and hard limit of a resource in the text of /proc/PID/limits
# ("unlimited" or a number).
limit_in() { awk -v name="$2" 'index($0, name) == 1 {print $(NF-2), $(NF-1)}' <<<"$1"; }

# Raising a hard limit takes CAP_SYS_RESOURCE, which root in a container may
# lack; there the invoker's limits are soft ones, which root can undo alone.
cap_eff=$(awk '$1 == "CapEff:" {print $2}' /proc/self/status)
if (((0x$cap_eff >> 24) & 1)); then small=10 few=40; else small=10: few=40:; fi
# The invoker: umask 000, nice 15, files of at most 10 bytes, 40 open at once,
# hang-ups and broken pipes ignored, a timer slack of an hour, OOM score
# adjustment 900, one processor, SCHED_BATCH and the idle I/O class. Whatever
# keeps that slack sleeps for up to an hour, hence the time limit.
one_cpu=${every_cpu%%[,-]*}
slack_of_an_hour='import ctypes, os, sys
ctypes.CDLL(None).prctl(29, *map(ctypes.c_ulong, (3600 * 10**9, 0, 0, 0)))  # PR_SET_TIMERSLACK
os.execvp(sys.argv[1], sys.argv[1:])'
as_invoker() {
  (
    umask 000
    trap '' HUP PIPE
    exec timeout 120 python3 -c "$slack_of_an_hour" choom -n 900 -- taskset -c "$one_cpu" \
      chrt -b 0 ionice -c 3 nice -n 15 prlimit --fsize="$small" --nofile="$few" -- "$@"
  )
}
# The invoker's state takes, or the test would show nothing.
invoker_state=$(as_invoker bash -c "$(declare -f process_state); process_state \$\$")
[[ $invoker_state == "3600000000000 900 $one_cpu SCHED_BATCH idle" ]] ||
  fail "the invoker's state is '$invoker_state'"

# An invoker through a sudo that keeps the caller's environment (no
# secure_path, env_keep, SETENV or -E) and descriptors (closefrom_override)
# hands down more: a search path whose first folder holds the user's own
# programs, shell start-up files, a file of the user's open on descriptor 7,
# the personality of `setarch -R --uname-2.6` and an interval timer that ends
# the process with SIGALRM two seconds on. Each program of the user's notes
# that it ran, and as whom.
install -d -m 0755 -o 65534 -g 65534 /run/userbin
for program in mkdir rm cat systemctl chmod chown cp mv ln sed grep awk cmp tr head tail sort \
  touch stat readlink basename dirname uname hostname logger sleep id env ip dhcpcd nmcli \
  resolvectl chrt ionice; do
  printf '#!/bin/sh\necho "$0 $(/usr/bin/id -u)" >>/run/user-ran\nPATH=%s exec "${0##*/}" "$@"\n' \
    /usr/sbin:/usr/bin:/sbin:/bin >"/run/userbin/$program"
done
echo 'echo "start-up file, for $0: $(/usr/bin/id -u)" >>/run/user-ran' >/run/userbin/start
chown 65534:65534 /run/userbin/*
chmod 0755 /run/userbin/*
install -m 0644 -o 65534 -g 65534 /dev/null /run/user-file
# The timer's seconds come first ($1).
with_timer='import os, signal, sys
signal.setitimer(signal.ITIMER_REAL, float(sys.argv[1]))
os.execvp(sys.argv[2], sys.argv[2:])'
as_user_invoker() {
  as_invoker setarch "$(uname -m)" -R --uname-2.6 \
    env PATH="/run/userbin:$PATH" BASH_ENV=/run/userbin/start ENV=/run/userbin/start \
    /usr/bin/python3 -c "$with_timer" "$@" 7>>/run/user-file
}
# (The check's own timer is long: a loaded machine may take seconds to start
# python at nice 15 with the idle I/O class.)
user_state=$(as_user_invoker 3600 /usr/bin/python3 -c 'import os, signal
print(open("/proc/self/personality").read().strip(), os.readlink("/proc/self/fd/7"),
      os.environ["PATH"].split(":")[0], signal.getitimer(signal.ITIMER_REAL)[0] > 0)')
[[ $user_state == "00060000 /run/user-file /run/userbin True" ]] ||
  fail "the invoker's environment, descriptor, personality and timer are '$user_state'"
# The personality and descriptors of a process, on one line.
personality_and_files() {
  printf '%s' "$(cat "/proc/$1/personality")"
  if ls -l "/proc/$1/fd" | grep -q /run/user-file; then printf ' holds the user file'; fi
  echo
}

# --- the main road under the invoker's state: DHCP, through the resolver file
# replaced whole (not a mount point), with the system's DHCP hooks running
# (the time-server hook acts where systemd runs, and here writes its file).
private_etc
echo "option ntp_servers" >>/etc/dhcpcd.conf
# A system hook, the last to run, that notes the state the hooks run in.
cat >/etc/dhcpcd.exit-hook <<'EOF'
policy=$(/usr/bin/chrt -p $$ | /usr/bin/head -n 1)
echo "$reason $(/usr/bin/cat /proc/$$/timerslack_ns) $(/usr/bin/cat /proc/$$/oom_score_adj)" \
  "$(/usr/bin/awk '$1 == "Cpus_allowed_list:" {print $2}' /proc/$$/status) ${policy##* } $(/usr/bin/ionice -p $$)" \
  >>/run/hook-state
echo "$reason $(/usr/bin/cat /proc/$$/personality) $(/usr/bin/uname -r)" \
  "$(/usr/bin/ls -l /proc/$$/fd | /usr/bin/grep -c /run/user-file)" >>/run/hook-identity
EOF
mkdir -p /run/systemd/system
touch "$work/marker"
# Servers by hand: the apply's second step, the DNS one, shows in the file.
as_user_invoker 2 "$bin/brivola" --apply "$(payload "$dhcp_manual_request")" >"$work/apply.out" \
  2>"$work/apply.err" || fail "the DHCP apply failed under the invoker's state (status $?)"
grep -q "^nameserver $far_address # networksetup: set by hand" /etc/resolv.conf ||
  fail "the DNS step left no servers by hand in the resolver file"
wait_for '[[ -f /run/systemd/timesyncd.conf.d/01-dhcpcd.ipv4.$near.conf ]]' ||
  fail "the DHCP hooks wrote no time-server file"
wait_for 'grep -q "DHCP lease on $near" /etc/resolv.conf' || fail "no lease servers in the resolver file"
pgrep -x dhcpcd >/dev/null || fail "no DHCP client runs"
[[ ! -e /run/user-ran ]] || fail "the user's own programs ran:"$'\n'"$(cat /run/user-ran)"
# Every process of the client: the daemon and the helpers it forks. They may
# lower their own limits further (privilege separation does), never keep ours.
for pid in $(pgrep -x dhcpcd); do
  # A helper may end between the listing and the look.
  status=$(cat "/proc/$pid/status" 2>/dev/null) && nice=$(nice_of "$pid" 2>/dev/null) || continue
  [[ $(awk '$1 == "Umask:" {print $2}' <<<"$status") == 0022 ]] || fail "dhcpcd $pid: umask"
  [[ $nice == 0 ]] || fail "dhcpcd $pid: nice $nice"
  [[ $(awk '$1 == "SigBlk:" {print $2}' <<<"$status") == 0000000000000000 ]] ||
    fail "dhcpcd $pid: signals blocked"
  state=$(process_state "$pid" 2>/dev/null) || continue
  [[ $state == "$clean_state" ]] || fail "dhcpcd $pid: '$state', not '$clean_state'"
  identity=$(personality_and_files "$pid" 2>/dev/null) || continue
  [[ $identity == 00000000 ]] || fail "dhcpcd $pid: personality and files '$identity'"
done
# The hooks, as they ran for the lease.
wait_for "grep -q '^BOUND ' /run/hook-state 2>/dev/null" || fail "no hook noted a lease"
while read -r reason state; do
  [[ $state == "$clean_state" ]] || fail "the hooks ($reason): '$state', not '$clean_state'"
done </run/hook-state
while read -r reason personality release files; do
  [[ $personality == 00000000 && $release != 2.6.* && $files == 0 ]] ||
    fail "the hooks ($reason): personality $personality, kernel $release, $files user files open"
done </run/hook-identity
# Its processes that stay root (the one that runs the hooks) have the
# defaults; those that give root up limit themselves further.
root_clients=$(pgrep -x -u 0 dhcpcd) || fail "no DHCP client process stays root"
for pid in $root_clients; do
  limits=$(cat "/proc/$pid/limits" 2>/dev/null) || continue
  [[ $(limit_in "$limits" "Max file size") == "unlimited unlimited" ]] ||
    fail "dhcpcd $pid: file size limit $(limit_in "$limits" "Max file size")"
  [[ $(limit_in "$limits" "Max open files") == 1024\ * ]] ||
    fail "dhcpcd $pid: open files limit $(limit_in "$limits" "Max open files")"
done
open=$(find /run /var/lib/dhcpcd /etc -newer "$work/marker" -perm -o+w ! -type l ! -type s 2>/dev/null)
[[ -z $open ]] || fail "files anyone may write:"$'\n'"$open"
leftovers=$(find /etc -maxdepth 1 -name '.resolv.conf.*')
[[ -z $leftovers ]] || fail "temporary files left: $leftovers"

# --- each stand-in run straight by the invoker (as sudo would): the resolver
# file, longer than 10 bytes, is written whole and nothing is left beside it.
for servers in "10.203.0.5 10.203.0.6" Empty; do
  # shellcheck disable=SC2086
  as_invoker "$bin/networksetup" -setdnsservers "$near" $servers >"$work/tool.out" 2>"$work/tool.err" ||
    fail "-setdnsservers $servers under the invoker's state: $(cat "$work/tool.err")"
done
[[ -z $(find /etc -maxdepth 1 -name '.resolv.conf.*') ]] || fail "temporary files left by the stand-in"
as_invoker "$bin/networksetup" -setmanual "$near" 10.203.0.30 255.255.255.0 "$far_address" \
  >"$work/tool.out" 2>"$work/tool.err" || fail "-setmanual under the invoker's state: $(cat "$work/tool.err")"
[[ $(near_addresses) == 10.203.0.30/24 ]] || fail "addresses after -setmanual: $(near_addresses)"
wait_for '! pgrep -x dhcpcd >/dev/null' || fail "the DHCP client still runs after -setmanual"

# --- a change cut short from outside, while ip takes its time over the
# default route (ip of the test's own, bound over the system's).
for dir in /usr/sbin /usr/bin /sbin /bin; do
  if [[ -x $dir/ip ]]; then ip_real=$(readlink -f "$dir/ip"); break; fi
done
cp "$ip_real" "$work/real-ip"
printf '#!/bin/sh
case "$*" in *" default via "*) touch %s; sleep 2;; esac
exec %s "$@"
' \
  /run/slow-ip "$work/real-ip" >"$work/slow-ip"
chmod 0755 "$work/slow-ip"
mount --bind "$work/slow-ip" "$ip_real"
# A signal to the stand-in alone (a kill, a hang-up): it finishes its change.
rm -f /run/slow-ip
"$bin/networksetup" -setmanual "$near" 10.203.0.32 255.255.255.0 "$far_address" \
  >"$work/tool.out" 2>"$work/tool.err" &
tool=$!
wait_for '[[ -e /run/slow-ip ]]' || fail "the stand-in never reached the default route"
kill -INT "$tool"; kill -HUP "$tool"; kill -TERM "$tool"
status=0
wait "$tool" || status=$?
[[ $status -eq 0 ]] || fail "a stand-in sent INT, HUP and TERM ended with $status: $(cat "$work/tool.err")"
[[ $(near_addresses) == 10.203.0.32/24 && $(default_routes) == "default via $far_address"* ]] ||
  fail "the change was left half-made: $(near_addresses); $(default_routes)"
# ^C at the invoker's terminal, which reaches the programs it runs too: ip is
# ended, the change undone and said so.
before=$(state)
rm -f /run/slow-ip
setsid "$bin/networksetup" -setmanual "$near" 10.203.0.33 255.255.255.0 "$far_address" \
  >"$work/tool.out" 2>"$work/tool.err" &
tool=$!
wait_for '[[ -e /run/slow-ip ]]' || fail "the stand-in never reached the default route"
kill -INT -- "-$tool"
status=0
wait "$tool" || status=$?
[[ $status -eq 1 && $(cat "$work/tool.err") == "ip falló (señal SIGINT); $near quedó como estaba" ]] ||
  fail "a ^C mid-change: status $status, '$(cat "$work/tool.err")'"
umount "$ip_real"
[[ $(state) == "$before" ]] || fail "a ^C mid-change changed the network:"$'\n'"$(diff <(echo "$before") <(state))"

# --- a command ended by a signal: said by name, and the apply's next command
# never runs (a network-setup program of the test's own, root's like ours).
killed=$work/killed
install -d -m 0755 "$killed"
install -m 0755 "$bin/brivola" "$killed/"
printf '#!/bin/sh\necho "$*" >>%s\ncase "$1" in -setmanual) echo "half done" >&2; kill -XFSZ $$;; esac\n' \
  "$work/calls" >"$killed/networksetup"
chmod 0755 "$killed/networksetup"
status=0
as_invoker "$killed/brivola" --apply "$(payload "$(static_request "$near" 10.203.0.31)")" \
  >"$work/apply.out" 2>"$work/apply.err" || status=$?
[[ $status -eq 1 ]] || fail "an apply whose command was killed ended with status $status"
expected="el comando \`$killed/networksetup -setmanual $near 10.203.0.31 255.255.255.0 $far_address\` falló (señal SIGXFSZ): half done"
[[ $(cat "$work/apply.err") == "$expected" ]] || fail "said '$(cat "$work/apply.err")', not '$expected'"
[[ $(cat "$work/calls") == "-setmanual $near 10.203.0.31 255.255.255.0 $far_address" ]] ||
  fail "commands run: $(cat "$work/calls")"

# --- the result file, through pkexec for the user nobody: a set-ID file that
# user may write ends as the user's own write leaves it; a new one gets the
# user's umask, not root's. (A test run through sudo would name its own user.)
unset SUDO_UID
install -d -m 0755 /run/results
chown 65534:65534 /run/results
for mode in 6777 2777 2666; do
  for who in caller root; do
    printf 'old\n' >"/run/results/$who"
    chown 0:0 "/run/results/$who"
    chmod "$mode" "/run/results/$who"
  done
  "${nobody[@]}" sh -c 'printf x >/run/results/caller'
  (umask 000; PKEXEC_UID=65534 "$bin/brivola" --result /run/results/root --apply 2>/dev/null) || true
  [[ $(cat /run/results/root) == "configuración inválida: falta payload" ]] ||
    fail "the result file holds '$(cat /run/results/root)'"
  [[ $(stat -c %a /run/results/root) == "$(stat -c %a /run/results/caller)" ]] ||
    fail "a $mode result file became $(stat -c %a /run/results/root), the caller's own write $(stat -c %a /run/results/caller)"
done
for mask in 077 000; do
  rm -f /run/results/new
  (umask "$mask"; PKEXEC_UID=65534 "$bin/brivola" --result /run/results/new --apply 2>/dev/null) || true
  [[ $(stat -c '%u %a' /run/results/new) == "65534 $(printf '%o' $((0666 & ~0$mask)))" ]] ||
    fail "a new result file under umask $mask is $(stat -c '%u %a' /run/results/new)"
done

# Through sudo, as the user sudo names, whatever PKEXEC_UID the caller kept
# through it: a file of root's that user may not write stays as it was.
printf 'root\n' >/run/results/root-only
chmod 0644 /run/results/root-only
(SUDO_UID=65534 PKEXEC_UID=0 "$bin/brivola" --result /run/results/root-only --apply 2>/dev/null) || true
[[ $(cat /run/results/root-only) == root ]] ||
  fail "through sudo, root wrote '$(cat /run/results/root-only)' where its caller may not"

echo "invoker test passed"
