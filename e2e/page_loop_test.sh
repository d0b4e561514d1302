# A page whose script never ends is hung, as a stopped one is: its web
# process spins on a processor and no longer answers, while its program still
# does. It is ended and built again while the window shows, brivola's log
# says that the web process stopped answering, and the page's keys act
# afterwards without a click.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments, and beside looping_page.py, which runs the
# real page program and on SIGUSR1 hands its page a script that loops for
# ever.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
copy_brivola_with_recording_tool
mkdir -p "$WORK/real"
mv "$WORK/bin/brivola-webview" "$WORK/real/"
cp "$E2E_DIR/looping_page.py" "$WORK/bin/brivola-webview"
export REAL_WEBVIEW="$WORK/real/brivola-webview"
store_casa
# This test hangs a page on purpose: the harness lets its end pass.
touch "$WORK/stops-pages"
export BRIVOLA_RELEASE_AFTER_S=600

start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window at start"
wait_for page_lists_casa 60 || fail "the first page does not list Casa"
digit_applies "at the first show"

program=$(page_program)
looping=$(web_process)
[[ -n "$looping" ]] || fail "no web process"
kill -USR1 "$program"
wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$program" ]]' 60 ||
  fail "no new page program after the page's script looped"
grep -q "brivola-webview ($program) killed with its WebKit processes: its web process stopped answering for" \
  "$WORK/brivola.err" || fail "the log does not say that the web process stopped answering"
# shellcheck disable=SC2086  # one pid a word
wait_for "! kill -0 $looping 2>/dev/null" 10 || fail "the looping web process is still there"
wait_for page_lists_casa 60 || fail "the page built again after the loop lists no profile"
digit_applies "after the page's script looped"
section_follows ctrl+2 "Diagnóstico" "after the page's script looped"

tray_answers "after a looping page"
alive || fail "brivola ended"
stop_brivola
echo "page loop test passed"
