# With a tray host, a close request hides the window; the process lives on and
# a second launch shows the window again.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no visible window titled Brivola"
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
sleep 1
alive || fail "brivola ended after a close request"
screenshot closed

timeout 30 "$BRIVOLA" || fail "the second launch failed"
wait_for '[[ -n "$(visible_windows)" ]]' 20 || fail "the window did not come back"
stop_brivola
echo "close test passed"
