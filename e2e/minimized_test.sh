# With a tray host, brivola --minimized shows no window and keeps running (and
# logs as the environment says); a second launch then makes it show its window
# and ends by itself.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
BRIVOLA_LOG=warn,brivola_lib=debug BRIVOLA_LOG_STYLE=never start_brivola --minimized
wait_for_setup
sleep 2
# The logger took its filter and style from the environment.
grep -q "debug brivola_lib\] data folder $XDG_DATA_HOME/com.Quendaro.Brivola\$" "$WORK/brivola.err" ||
  fail "no debug record of the data folder on standard error"
! grep -q $'\e\[' "$WORK/brivola.err" || fail "coloured records with BRIVOLA_LOG_STYLE=never"
[[ -z "$(visible_windows)" ]] || fail "a window is visible with --minimized"
alive || fail "brivola ended with --minimized"
screenshot minimized

timeout 30 "$BRIVOLA" --minimized >"$WORK/second.out" 2>"$WORK/second.err"
status=$?
[[ $status -eq 0 ]] || fail "the second launch ended with status $status: $(cat "$WORK/second.err")"
wait_for '[[ -n "$(visible_windows)" ]]' 20 || fail "the second launch did not show the first's window"
[[ $(visible_windows | wc -l) -eq 1 ]] || fail "more than one window after the second launch"
alive || fail "the first instance ended"
wait_for 'page_rendered $(visible_windows) second-launch' 30 || fail "the page did not render once shown"
stop_brivola
echo "minimized test passed"
