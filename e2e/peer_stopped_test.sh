# A page program stopped with SIGSTOP holds nothing for long and is never left
# behind. Stopped while its window is hidden, the page cannot say whether it
# holds unsaved work: asked twice, a release delay apart, it counts as stuck
# and is released, killed with its WebKit processes. Stopped again and then
# "Salir": brivola ends with status 0 within a few seconds, leaving none of its
# processes behind, and its tray answers while it ends.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
export BRIVOLA_RELEASE_AFTER_S=2
# The page stopped while shown may be ended for not answering before "Salir".
touch "$WORK/stops-pages"

start_brivola --minimized
wait_for_tray_item
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
wait_for 'page_rendered $(visible_windows) peer-stopped-first' 60 || fail "the page did not render"

wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
kill -STOP "$(page_program)"
for _ in 1 2 3 4 5; do
  sleep 2
  tray_answers "while the stopped page is asked"
done
wait_for '[[ -z "$(page_program)" && -z "$(webkit_processes)" ]]' 60 ||
  fail "the stopped page was not released: $(process_tree "$BRIVOLA_PID" | xargs ps -o pid=,stat=,comm= -p)"
grep -q 'it is stuck, and released' "$WORK/brivola.err" || fail "the log does not say the page was stuck"
alive || fail "brivola ended"

click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
wait_for 'page_rendered $(visible_windows) peer-stopped-again' 60 || fail "the page did not come back"
kill -STOP "$(page_program)"
click_tray_item "Salir" || fail "cannot choose Salir"
# The loop goes on while the stopped program is given its time to end.
if ! tray_menu >/dev/null 2>&1 && alive; then fail "the tray did not answer while brivola ended"; fi
expect_end "Salir with a stopped page program"
left_behind
echo "peer stopped test passed"
