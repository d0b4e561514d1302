# The web view comes with the window's first show, and only then. A start with
# --minimized runs the tray without WebKit: no WebKit process among brivola's
# descendants, no WebKit library in its memory, nor the GL driver (brivola is
# the first GTK program on this X server, the one GDK would ask the driver
# about). "Diagnóstico rápido" in the tray then shows the window, whose new
# page receives the "navigate" sent while it was still loading and shows its
# diagnosis section. The page runs in the web view program, brivola-webview:
# WebKit and the GL driver never load into brivola itself. Closing and
# reopening the window keeps that same page, in the same web process; should
# that program die, another starts and shows a new page.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus

start_brivola --minimized
wait_for_setup
wait_for_tray_item
# Time for anything started late to show up.
sleep 2
alive || fail "brivola ended with --minimized"
[[ -z "$(webkit_processes)" ]] || fail "WebKit processes in the tray: $(webkit_processes | xargs ps -o pid=,comm= -p)"
grep -E 'libwebkit2gtk|libjavascriptcoregtk|brivola-webview' "/proc/$BRIVOLA_PID/maps" &&
  fail "WebKit is loaded in the tray"
grep -E 'libGLX_mesa|libEGL_mesa|_dri\.so|libLLVM' "/proc/$BRIVOLA_PID/maps" &&
  fail "the GL driver is loaded in the tray"

click_tray_item "Diagnóstico rápido" || fail "cannot choose Diagnóstico rápido"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Diagnóstico rápido showed no window"
wait_for '[[ "$(current_section)" == "Diagnóstico" ]]' 30 ||
  fail "the page does not show its diagnosis section (current: '$(current_section)'):"$'\n'"$(page_tree)"
screenshot web-view-diagnosis
web=$(webkit_processes | sort)
[[ -n "$web" ]] || fail "no WebKit process once the page shows"
[[ $(pgrep -P "$BRIVOLA_PID" -x brivola-webview) ]] || fail "the web view program does not run"
grep -E 'libwebkit2gtk|libjavascriptcoregtk|libGLX_mesa|libEGL_mesa|_dri\.so|libLLVM' "/proc/$BRIVOLA_PID/maps" &&
  fail "WebKit or the GL driver is loaded in brivola itself"

wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 20 || fail "the window did not come back"
wait_for 'page_rendered $(visible_windows) web-view-reopened' 30 || fail "the reopened page did not render"
[[ "$(webkit_processes | sort)" == "$web" ]] ||
  fail "other WebKit processes after reopening: $(webkit_processes | xargs) (were $(xargs <<<"$web"))"
# The same page, not a new one: it still shows the section it was sent to.
[[ "$(current_section)" == "Diagnóstico" ]] || fail "the reopened page shows '$(current_section)'"

# A web view program that dies takes its WebKit processes along, and nothing
# else: a new one starts, with a new page.
kill -9 "$(pgrep -P "$BRIVOLA_PID" -x brivola-webview)"
gone() { for pid in $web; do kill -0 "$pid" 2>/dev/null && return 1; done; return 0; }
wait_for gone 30 || fail "WebKit processes outlived their web view program: $(xargs <<<"$web")"
alive || fail "brivola ended with its web view program"
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(webkit_processes)" ]]' 30 || fail "no new web view once the old one died"
wait_for 'page_rendered $(visible_windows) web-view-restarted' 60 || fail "the new page did not render"
wait_for '[[ "$(current_section)" == "Perfiles" ]]' 30 ||
  fail "the new page shows '$(current_section)', not its first section"
stop_brivola
echo "web view test passed"
