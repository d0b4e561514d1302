# The page has the keyboard whenever the window shows, without a click into
# it: at the first show a digit applies the stored profile and Ctrl+2 changes
# the section; the profile editor's field keeps the focus while the window is
# closed and opened again from the tray, so typing goes on where it stopped;
# a second launch shows the window with the keys working; and so does a page
# built again while the window shows, after a kill -9 of its WebKit web process
# and of its program brivola-webview, and one built again after the release.
# Run with the window manager named in $1 (openbox when none is named).
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments.
source "$E2E_DIR/lib.sh"
start_window_manager "${1:-}"
start_desktop_bus
copy_brivola_with_recording_tool
store_casa
export BRIVOLA_RELEASE_AFTER_S=2

editor_open() { page_tree 2>/dev/null | grep -qP '\tColor$'; }

# Kills the processes $1 (ids, one a line) with SIGKILL and waits for the
# page's program $2 to be replaced by a new one whose page lists the stored
# profile; $3 names the process.
kill_and_wait_for_page() {
  local old=$2
  [[ -n "$1" ]] || fail "no $3 to kill"
  xargs kill -9 <<<"$1"
  wait_for '[[ -n "$(page_program)" && "$(page_program)" != "$old" ]]' 30 ||
    fail "no new page program after a kill of the $3"
  wait_for page_lists_casa 60 || fail "the page after a kill of the $3 lists no profile"
}

# Waits for the window, then for its page to list the stored profile; $1 says which show.
wait_for_page() {
  wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window after $1"
  wait_for page_lists_casa 60 || fail "the page after $1 lists no profile"
}

start_brivola
wait_for_page "the first launch"
digit_applies "at the first show"
section_follows ctrl+2 "Diagnóstico" "at the first show"
section_follows ctrl+1 "Perfiles" "at the first show"

# The editor takes the focus into its name field; typing goes on there after
# the window has been closed and opened again.
xdotool key --clearmodifiers ctrl+n
wait_for editor_open 10 || fail "Ctrl+N opened no editor:"$'\n'"$(page_state)"
xdotool type --delay 40 "Ofi"
wait_for '[[ "$(name_field)" == Ofi ]]' 10 || fail "typing did not reach the name field: $(name_field)"
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
wait_for_tray_item
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
xdotool type --delay 40 "cina"
wait_for '[[ "$(name_field)" == Oficina ]]' 10 ||
  fail "typing after the window came back did not go on in the name field: $(name_field)"
xdotool key Escape
wait_for '! editor_open' 10 || fail "Escape did not close the editor"

# A second launch shows the window of the first.
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
"$BRIVOLA" >>"$WORK/brivola.out" 2>>"$WORK/brivola.err" || fail "the second launch failed"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "the second launch showed no window"
section_follows ctrl+3 "Historial" "after a second launch"

# A page that dies while the window shows comes back with the keys, without a
# hand on the window.
kill_and_wait_for_page "$(web_process)" "$(page_program)" "web process"
section_follows ctrl+2 "Diagnóstico" "after the web process was killed"
kill_and_wait_for_page "$(page_program)" "$(page_program)" "page's program"
digit_applies "after the page's program was killed"
section_follows ctrl+4 "Ajustes" "after the page's program was killed"

# Released, the page is built again at the next show, with the keys.
wmctrl -c Brivola
wait_for '[[ -z "$(webkit_processes)" ]]' 60 || fail "the page was not released"
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for_page "the release"
section_follows ctrl+2 "Diagnóstico" "after the release"
alive || fail "brivola ended"
stop_brivola
echo "focus test passed"
