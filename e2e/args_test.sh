# Arguments the program does not know are ignored, GLib's own among them: a
# first launch with --gapplication-service runs its setup and shows its window,
# and a second launch with unknown arguments hands them over, exactly as they
# were given, to the running instance and ends.
source "$E2E_DIR/lib.sh"
start_window_manager
BRIVOLA_LOG=warn,brivola_lib=debug BRIVOLA_LOG_STYLE=never start_brivola --gapplication-service
wait_for_setup
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "the first launch showed no window"
alive || fail "the first launch ended"

set +e
timeout 30 "$BRIVOLA" --bogus --gapplication-service >"$WORK/second.out" 2>"$WORK/second.err"
status=$?
set -e
[[ $status -eq 0 ]] || fail "the second launch ended with status $status: $(cat "$WORK/second.err")"
[[ ! -s "$WORK/second.err" ]] || fail "the second launch complained: $(cat "$WORK/second.err")"
wait_for 'grep -qF "second launch: $BRIVOLA --bogus --gapplication-service" "$WORK/brivola.err"' 10 ||
  fail "the running instance did not receive the second launch's arguments"
[[ $(visible_windows | wc -l) -eq 1 ]] || fail "not exactly one window after the second launch"
alive || fail "the first instance ended"
stop_brivola
echo "arguments test passed"
