# A window that stays hidden gives its page back: once the release delay
# (BRIVOLA_RELEASE_AFTER_S, here a few seconds) has passed with the window
# closed, no WebKit process is left. The next show builds the page again: after
# "Diagnóstico rápido" it shows the diagnosis section the held "navigate" asked
# for. A page with the profile editor open is kept, however long the window
# stays hidden, and is released once the editor has closed.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
export BRIVOLA_RELEASE_AFTER_S=2

# What screen readers see of the page, for messages.
page_state() { page_tree 2>/dev/null | grep -E 'current=|Color|entry' | head -n 20; }
# The editor's colour choice is in the page.
editor_open() { page_tree 2>/dev/null | grep -qP '\tColor$'; }

start_brivola --minimized
wait_for_tray_item
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
id=$(visible_windows)
wait_for "page_rendered $id release-first" 60 || fail "the page did not render"
[[ -n "$(webkit_processes)" ]] || fail "no WebKit process while the page shows"

wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
wait_for '[[ -z "$(webkit_processes)" ]]' 60 ||
  fail "WebKit processes left after the release delay: $(webkit_processes | xargs ps -o pid=,comm= -p)"
alive || fail "brivola ended when its page was released"

click_tray_item "Diagnóstico rápido" || fail "cannot choose Diagnóstico rápido"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Diagnóstico rápido showed no window"
id=$(visible_windows)
wait_for '[[ "$(current_section)" == "Diagnóstico" ]]' 60 ||
  fail "the rebuilt page does not show its diagnosis section:"$'\n'"$(page_state)"
wait_for "page_rendered $id release-rebuilt" 30 || fail "the rebuilt page did not render"

# An open editor keeps the page, in the same WebKit processes.
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers ctrl+n
wait_for editor_open 20 || fail "Ctrl+N opened no editor:"$'\n'"$(page_state)"
web=$(webkit_processes | sort)
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
# Three times the delay: released by now, were the editor not open.
sleep 6
[[ "$(webkit_processes | sort)" == "$web" ]] ||
  fail "the page with an open editor was not kept: WebKit processes $(webkit_processes | xargs), were $(xargs <<<"$web")"
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
id=$(visible_windows)
editor_open || fail "the editor is gone after the window came back:"$'\n'"$(page_state)"

# Closed, the editor no longer holds the page.
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers Escape
wait_for '! editor_open' 20 || fail "Escape did not close the editor"
wmctrl -c Brivola
wait_for '[[ -z "$(webkit_processes)" ]]' 60 || fail "the page was kept after its editor closed"
alive || fail "brivola ended"
stop_brivola
echo "release test passed"
