# brivola in a Wayland session, as GNOME and KDE Plasma start programs there:
# WAYLAND_DISPLAY names the compositor's display and DISPLAY the X server
# XWayland gives it. The compositor is weston with XWayland, its X11 back end
# drawing into the harness's X server (which gives the session a real seat).
# brivola shows its window with the page drawn by its web view program, puts
# its item in the tray, applies a profile chosen there and notifies it, a
# second launch hands over, even one whose GDK_BACKEND asks for Wayland, and
# nothing prints a GTK critical or warning. With no display at all, each
# program says so in one line and ends with status 1.
source "$E2E_DIR/lib.sh"
start_desktop_bus

xvfb_display=$DISPLAY
export WAYLAND_DISPLAY=brivola-wayland-test
# weston reads no configuration of the machine's, and draws without GL.
weston --backend=x11-backend.so --use-pixman --no-config --xwayland --socket="$WAYLAND_DISPLAY" \
  --width=1200 --height=760 --idle-time=0 --log="$WORK/weston.log" >"$WORK/weston.out" 2>&1 &
weston_pid=$!
# brivola goes first: a display that goes under it is an X error.
end_session() {
  [[ -n "${BRIVOLA_PID:-}" ]] && kill "$BRIVOLA_PID" 2>/dev/null && wait "$BRIVOLA_PID" 2>/dev/null
  kill "$weston_pid" 2>/dev/null || true
}
trap end_session EXIT
# XWayland's display, as weston announces it; weston starts the X server at the
# first X client.
xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log"; }
wait_for '[[ -n "$(xwayland_display)" ]]' 30 || {
  cat "$WORK/weston.log" "$WORK/weston.out" >&2
  fail "weston did not start XWayland"
}
export DISPLAY
DISPLAY=$(xwayland_display)

store_casa '"CmdOrCtrl+Alt+1"'
# A network-setup program of the test's own: the tray's apply below only
# records its arguments.
copy_brivola_with_recording_tool
start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no visible window titled Brivola on XWayland"
id=$(visible_windows)
alive || fail "brivola ended"
wait_for '[[ -n "$(page_program)" ]]' 30 || fail "the page's program does not run"
wait_for '[[ "$(current_section)" == "Perfiles" ]]' 30 || fail "the page did not come up: $(page_tree)"
wait_for_tray_item
# XWayland draws no root window of its own: the window's picture is taken alone.
window_rendered() {
  import -window "$id" "$ARTIFACTS/wayland-window.png" 2>/dev/null &&
    (($(convert "$ARTIFACTS/wayland-window.png" -format %k info:) > 8))
}
wait_for window_rendered 30 || fail "the page did not render (see $ARTIFACTS/wayland-window.png)"
# The picture the user sees is weston's, in the harness's X server.
DISPLAY=$xvfb_display import -window root "$ARTIFACTS/wayland.png"
# A profile chosen in the tray is applied and notified as in an X11 session.
click_tray_item "Casa  ·  DHCP" || fail "cannot choose Casa in the tray menu"
wait_for_notification "Perfil «Casa» aplicado" 30 || fail "no notification for Casa"
grep -qx -- '-setdhcp Ethernet' "$WORK/networksetup.log" || fail "Casa's DHCP command did not run"

set +e
GDK_BACKEND=wayland timeout 30 "$BRIVOLA" >"$WORK/second.out" 2>"$WORK/second.err"
status=$?
set -e
[[ $status -eq 0 ]] || fail "the second launch ended with status $status: $(cat "$WORK/second.err")"
alive || fail "brivola ended after the second launch"
[[ "$(visible_windows)" == "$id" ]] || fail "the window after the second launch: $(visible_windows)"
grep -q 'GtkSocket' "$WORK/brivola.err" && fail "GTK's Wayland back end was used"
stop_brivola

# Each program alone, without a display it can use: one line, status 1.
# $1: what runs; $2: the line expected; the rest: the command.
expect_no_display() {
  local what=$1 line=$2 status
  shift 2
  set +e
  "$@" >"$WORK/alone.out" 2>"$WORK/alone.err"
  status=$?
  set -e
  [[ $status -eq 1 ]] || fail "$what ended with status $status: $(cat "$WORK/alone.err")"
  [[ "$(cat "$WORK/alone.err")" == "$line" ]] || fail "$what said: $(cat "$WORK/alone.err")"
  [[ ! -s "$WORK/alone.out" ]] || fail "$what wrote: $(cat "$WORK/alone.out")"
}
no_display="error al iniciar Brivola: no hay pantalla (DISPLAY no está definida)"
wayland_only="error al iniciar Brivola: no hay pantalla X11 (DISPLAY no está definida): en una sesión Wayland Brivola necesita XWayland"
expect_no_display "brivola without a display" "$no_display" env -u DISPLAY -u WAYLAND_DISPLAY "$BRIVOLA"
expect_no_display "brivola --minimized without a display" "$no_display" \
  env -u DISPLAY -u WAYLAND_DISPLAY "$BRIVOLA" --minimized
expect_no_display "brivola in Wayland without XWayland" "$wayland_only" env -u DISPLAY "$BRIVOLA"
# A display named but gone (its server ended): the page's program, which a
# window shown at start has started first, is not started for it.
gone="error al iniciar Brivola: no se puede abrir la pantalla X11 «:999»"
expect_no_display "brivola with a display that is gone" "$gone" env DISPLAY=:999 "$BRIVOLA"
expect_no_display "brivola --minimized with a display that is gone" "$gone" \
  env DISPLAY=:999 "$BRIVOLA" --minimized
expect_no_display "brivola-webview without a display" \
  "brivola-webview: no hay pantalla (DISPLAY no está definida)" \
  env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$BRIVOLA")/brivola-webview" 3</dev/null

# A second launch without a display while one runs: it cannot hand over what
# it cannot show, and says so the same way.
start_brivola --minimized
wait_for_setup
expect_no_display "a second launch without a display" "$no_display" \
  env -u DISPLAY -u WAYLAND_DISPLAY "$BRIVOLA"
alive || fail "brivola ended after the second launch without a display"
stop_brivola
echo "wayland test passed"
