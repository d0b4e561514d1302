# A page that dies comes back by itself. With one stored profile, "Casa", the
# window shows; a kill -9 of its WebKit web process, and then of the page's
# program brivola-webview, each builds the page again at once, without a hand
# on the window, and the new page lists "Casa". brivola's log says which
# process ended and why. A page that dies while the window is hidden is built
# at the next show, not after the release delay.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
store_casa
export BRIVOLA_RELEASE_AFTER_S=600

start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window at start"
wait_for page_lists_casa 60 || fail "the first page does not list Casa"
id=$(visible_windows)

# The web process dies: its program ends with a status of its own, and the
# window builds the page again.
old_program=$(page_program) old_web=$(web_process)
[[ -n "$old_web" ]] || fail "no web process"
# shellcheck disable=SC2086  # one pid a word: WebKit may run a second one
kill -9 $old_web
wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$old_program" ]]' 30 ||
  fail "no new page program after the web process died"
wait_for page_lists_casa 60 || fail "the page built again after its web process died does not list Casa"
wait_for "page_rendered $id page-back-web-process" 30 || fail "the page did not render again"
grep -q 'the web process ended: it crashed or was killed' "$WORK/brivola.err" ||
  fail "the log does not say that the web process ended"
grep -q "brivola-webview ($old_program) ended: exit status 3: its web process ended" "$WORK/brivola.err" ||
  fail "the log does not say how the page's program ended"

# The page's program dies.
old_program=$(page_program)
kill -9 "$old_program"
wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$old_program" ]]' 30 ||
  fail "no new page program after the old one was killed"
wait_for page_lists_casa 60 || fail "the page built again after its program died does not list Casa"
wait_for "page_rendered $id page-back-program" 30 || fail "the page did not render again"
grep -q "brivola-webview ($old_program) ended: killed by SIGKILL" "$WORK/brivola.err" ||
  fail "the log does not say that the page's program was killed"

# Hidden, the page is built again at the next show.
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
old_program=$(page_program)
kill -9 "$old_program"
wait_for '[[ -z "$(webkit_processes)" && -z "$(page_program)" ]]' 30 ||
  fail "the page's processes stay after its program died while hidden"
sleep 1
[[ -z "$(page_program)" ]] || fail "a page was built for the hidden window"
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
wait_for page_lists_casa 60 || fail "the page shown again does not list Casa"
[[ -s "$XDG_DATA_HOME/com.Quendaro.Brivola/profiles.json" ]] || fail "the stored profiles are gone"
alive || fail "brivola ended"
stop_brivola
echo "page back test passed"
