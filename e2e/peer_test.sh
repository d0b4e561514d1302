# A page program that misbehaves (fake_page.py, put as brivola-webview beside
# a copy of brivola) never takes the main process down, which holds the tray:
# an Accessible frame whose id is not "bus name:object path" is refused, a
# peer that asks for the page's script a thousand times and never reads the
# answers is ended once 8 MB wait for it, a frame of 60 MB is refused, and the
# tray answers meanwhile; the memory these took comes back. A program that
# ends with status 1 at each start is started four times in all, then the
# reason shows in the window in place of its page.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus

copy_brivola "$WORK/bin"
cp "$E2E_DIR/fake_page.py" "$WORK/bin/brivola-webview"
chmod +x "$WORK/bin/brivola-webview"
BRIVOLA="$WORK/bin/brivola"
export FAKE_PAGE_DIR="$WORK/fake"
mkdir -p "$FAKE_PAGE_DIR"
# The largest of the page's scripts.
script=$(cd "$E2E_DIR/../ui/web/dist" && ls -S assets/*.js | head -n 1)
[[ -n "$script" ]] || fail "the page's script is not built"
printf '%s\n' bad-ids "flood /$script 1000" huge quiet >"$FAKE_PAGE_DIR/modes"

starts() { wc -l <"$FAKE_PAGE_DIR/starts" 2>/dev/null || echo 0; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$BRIVOLA_PID/status"; }
logged() { grep -qF "$1" "$WORK/brivola.err"; }

start_brivola --minimized
wait_for_tray_item
before=$(rss_kb)
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"

wait_for 'logged "the web view sent an accessible id of no known form"' 30 ||
  fail "the bad accessible ids were not refused"
sleep 1
alive || fail "brivola ended on a bad accessible id"
tray_answers "after bad accessible ids"
kill -9 "$(page_program)"

wait_for '(($(starts) >= 2))' 30 || fail "no page program started after the first was killed"
wait_for 'logged "the other side does not read"' 30 || fail "the queue for a peer that does not read was not bounded"
tray_answers "while a peer does not read"
wait_for 'logged "killed with its WebKit processes"' 30 || fail "the peer that does not read was not killed"

wait_for '(($(starts) >= 3))' 30 || fail "no page program started after the flood"
wait_for 'logged "a frame of 62914560 bytes"' 30 || fail "the frame of 60 MB was not refused"
tray_answers "after a frame of 60 MB"

wait_for '(($(starts) >= 4))' 30 || fail "no page program started after the frame of 60 MB"
alive || fail "brivola ended"
# The fourth program is well behaved: what the others took is given back.
sleep 2
after=$(rss_kb)
echo "brivola's resident memory: $before kB before the page, $after kB after three bad peers"
((after < before + 40000)) || fail "brivola kept $(((after - before) / 1024)) MB after the bad peers"
stop_brivola

# A program that cannot start.
rm -f "$FAKE_PAGE_DIR/starts" "$DESKTOP/items"
printf 'exit1\n%.0s' 1 2 3 4 5 >"$FAKE_PAGE_DIR/modes"
start_brivola --minimized
wait_for_tray_item
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
reason() { page_tree 2>/dev/null | grep -F 'No se pudo mostrar la página: the web view ended before its page loaded (exit status 1)'; }
wait_for reason 30 || fail "the window does not show why its page is missing:"$'\n'"$(page_tree 2>&1 | head)"
sleep 2
(($(starts) == 4)) || fail "the page program was started $(starts) times, not 4"
tray_answers "after the page failed to start"
stop_brivola
echo "peer test passed"
