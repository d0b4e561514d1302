# brivola shows one window titled "Brivola", 980 x 640, centred, with the page rendered.
source "$E2E_DIR/lib.sh"
start_window_manager
start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no visible window titled Brivola"
windows=$(visible_windows)
[[ $(wc -l <<<"$windows") -eq 1 ]] || fail "more than one window: $windows"
id=$windows

eval "$(xdotool getwindowgeometry --shell "$id")"
[[ "$WIDTH" -eq 980 && "$HEIGHT" -eq 640 ]] || fail "window is ${WIDTH}x${HEIGHT}, not 980x640"
# Centred on the 1280 x 800 screen, give or take the frame.
((X > 100 && X < 200 && Y > 40 && Y < 140)) || fail "window not centred: at $X,$Y"
wmctrl -l | grep -q ' Brivola$' || fail "the window manager does not list the window"

wait_for "page_rendered $id window" 30 || fail "the page did not render (see $ARTIFACTS/window.png)"

# It cannot be made smaller than 760 x 480.
xdotool windowsize "$id" 300 200
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
((WIDTH >= 760 && HEIGHT >= 480)) || fail "window shrank to ${WIDTH}x${HEIGHT}"
alive || fail "brivola ended"
stop_brivola
echo "window test passed"
