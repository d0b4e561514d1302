# A page that is slow only because it gets no processor time is not hung.
# brivola runs on one processor, and so do the page's program and WebKit's
# processes, which it starts; for over a minute, with the window shown and
# its section changed by key every few seconds, all of them run at nice 19
# while four busy loops at nice 0 on that processor keep it full.
# No page is ended (the harness fails on brivola's log line) and the page's
# program is the one from before; once the loops stop, a digit applies
# without a click. Starved as much, a page whose program is stopped (SIGSTOP)
# is still ended and built again, and brivola's log says that it stopped
# answering.
#
# Only that processor is kept busy, so that the test stages beside this one
# (the idle-priority ones above all) keep the others, and brivola runs at nice
# 19 only while it is, so that those tests never starve it. A copy of brivola
# runs beside a network-setup program of the test's own, which only records
# its arguments.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
copy_brivola_with_recording_tool
store_casa
export BRIVOLA_RELEASE_AFTER_S=600

# The last processor this test may use, such as "7".
processor=$(python3 -c 'import os; print(sorted(os.sched_getaffinity(0))[-1])')

# Four busy loops at the test's own priority on that processor, for
# at most $1 seconds should the test never stop them.
loops=()
start_load() {
  for _ in 1 2 3 4; do
    timeout "$1" taskset -c "$processor" bash -c 'while :; do :; done' &
    loops+=($!)
  done
}
stop_load() {
  ((${#loops[@]})) || return 0
  kill "${loops[@]}" 2>/dev/null || true
  wait "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap stop_load EXIT

# Sets the nice value $1 on every thread of brivola and of the processes it
# started, as a desktop may place a tray program; a thread that ends meanwhile
# is left.
set_nice() {
  local pid
  # shellcheck disable=SC2046  # one id a word
  python3 -c '
import os, sys
for thread in sys.argv[2:]:
    try:
        os.setpriority(os.PRIO_PROCESS, int(thread), int(sys.argv[1]))
    except ProcessLookupError:
        pass
' "$1" $(for pid in $(process_tree "$BRIVOLA_PID"); do ls "/proc/$pid/task" 2>/dev/null; done)
}

# Fails unless the processes $@ run at nice 19 on that processor only.
starved_setting() {
  local pid want
  want=$(taskset -c "$processor" awk '$1 == "Cpus_allowed_list:" { print $2 }' /proc/self/status)
  for pid; do
    [[ $(awk '{ print $19 }' "/proc/$pid/stat") == 19 &&
      $(awk '$1 == "Cpus_allowed_list:" { print $2 }' "/proc/$pid/status") == "$want" ]] ||
      fail "$(cat "/proc/$pid/comm") ($pid) does not run at nice 19 on the processor $processor"
  done
}

taskset -c "$processor" "$BRIVOLA" >"$WORK/brivola.out" 2>"$WORK/brivola.err" &
BRIVOLA_PID=$!
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window at start"
wait_for page_lists_casa 60 || fail "the first page does not list Casa"
digit_applies "at the first show"
program=$(page_program)

# The page draws a section at each key, kept waiting for the processor.
set_nice 19
# shellcheck disable=SC2046  # one pid a word
starved_setting "$BRIVOLA_PID" "$program" $(web_process)
start_load 300
# Ends on the profiles, where the digits apply.
sections=(ctrl+2 ctrl+3 ctrl+4 ctrl+1)
for ((turn = 0; turn < 24; turn++)); do
  xdotool key --clearmodifiers "${sections[turn % 4]}"
  sleep 3
done
stop_load
set_nice 0
digit_applies "once the loops stopped" 60
if grep -q 'stopped answering' "$WORK/brivola.err"; then
  fail "a page kept waiting for a processor was ended as hung"
fi
[[ "$(page_program)" == "$program" ]] || fail "the page's program changed while it was kept waiting"

# This part stops a page on purpose: the harness lets its end pass.
touch "$WORK/stops-pages"
set_nice 19
start_load 300
kill -STOP "$program"
wait_for "grep -qF 'brivola-webview ($program) killed with its WebKit processes: it stopped answering for' \
  \"\$WORK/brivola.err\"" 60 || fail "the stopped page's program was not ended while kept waiting"
stop_load
set_nice 0
wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$program" ]]' 30 ||
  fail "no new page program after the stopped one"
wait_for "[[ ! -e /proc/$program ]]" 10 || fail "the stopped page's program is still there"
wait_for page_lists_casa 90 || fail "the page built again after the stopped one lists no profile"
digit_applies "after the stopped page's program was ended" 60
section_follows ctrl+2 "Diagnóstico" "after the stopped page's program was ended"

tray_answers "after the starved page"
alive || fail "brivola ended"
stop_brivola
echo "page starved test passed"
