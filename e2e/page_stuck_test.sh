# A page that stops answering while its window shows is ended and built
# again, and its keys act afterwards without a click. Stopped with SIGSTOP, as
# a hung process would be: the page's program brivola-webview, then WebKit's
# web process, each while the window shows; then each again with the window
# closed and shown again at once, from the tray and by a second launch (the
# window that came back must show its page, not stay black). The stopped
# processes are gone afterwards, and brivola's log says which one stopped
# answering.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
copy_brivola_with_recording_tool
store_casa
# This test stops pages on purpose: the harness lets their ends pass.
touch "$WORK/stops-pages"
export BRIVOLA_RELEASE_AFTER_S=600

# Whether none of the processes $@ runs any more (ended, or only waiting to be reaped).
all_gone() {
  local pid
  for pid; do
    [[ -e /proc/$pid && $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]] && return 1
  done
  return 0
}

# Stops the processes $1 (ids, one a line), runs the command $3 (closing and
# showing the window, or nothing), and waits for the page's program $2 to be
# replaced by a new one whose page lists the stored profile, with the stopped
# processes gone; $4 names what was stopped.
stop_and_wait_for_page() {
  local stopped=$1 old=$2
  [[ -n "$stopped" ]] || fail "no $4 to stop"
  # shellcheck disable=SC2086  # one pid a word
  kill -STOP $stopped
  eval "$3"
  wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$old" ]]' 30 ||
    fail "no new page program after the $4 stopped"
  # shellcheck disable=SC2086
  wait_for "all_gone $stopped $old" 10 || fail "the stopped $4 is still there"
  wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window after the $4 stopped"
  wait_for page_lists_casa 60 || fail "the page built again after the $4 stopped lists no profile"
  wait_for 'page_rendered $(visible_windows) page-stuck' 30 ||
    fail "the window does not show the page built again after the $4 stopped"
}

close_window() {
  wmctrl -c Brivola
  wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
}

start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window at start"
wait_for page_lists_casa 60 || fail "the first page does not list Casa"
digit_applies "at the first show"

# Stopped while the window shows.
program=$(page_program)
stop_and_wait_for_page "$program" "$program" "" "page's program"
grep -q "brivola-webview ($program) killed with its WebKit processes: it stopped answering for" \
  "$WORK/brivola.err" || fail "the log does not say that the page's program stopped answering"
digit_applies "after the page's program stopped"
section_follows ctrl+2 "Diagnóstico" "after the page's program stopped"

program=$(page_program)
stop_and_wait_for_page "$(web_process)" "$program" "" "web process"
grep -q "brivola-webview ($program) killed with its WebKit processes: its web process stopped answering for" \
  "$WORK/brivola.err" || fail "the log does not say that the web process stopped answering"
digit_applies "after the web process stopped"
section_follows ctrl+3 "Historial" "after the web process stopped"

# Stopped, then the window closed and shown again at once.
stop_and_wait_for_page "$(page_program)" "$(page_program)" \
  'close_window; click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"' \
  "page's program, the window closed and shown again from the tray,"
digit_applies "after the window came back over a stopped page's program"
section_follows ctrl+4 "Ajustes" "after the window came back over a stopped page's program"

stop_and_wait_for_page "$(web_process)" "$(page_program)" \
  'close_window; "$BRIVOLA" >>"$WORK/brivola.out" 2>>"$WORK/brivola.err" || fail "the second launch failed"' \
  "web process, the window closed and shown again by a second launch,"
digit_applies "after the window came back over a stopped web process"
section_follows ctrl+2 "Diagnóstico" "after the window came back over a stopped web process"

tray_answers "after four stopped pages"
alive || fail "brivola ended"
stop_brivola
echo "page stuck test passed"
