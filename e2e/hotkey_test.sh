# A profile's global shortcut held down for 3 s applies the profile once: the
# presses the X server repeats while the key is held are not new presses. The
# next press applies it again.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus

copy_brivola_with_recording_tool

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
store_casa '"CmdOrCtrl+Alt+1"'

# The history's triggers, newest first, one a line.
triggers() {
  /usr/bin/python3 -c 'import json, sys; [print(e["trigger"]) for e in json.load(open(sys.argv[1]))]' \
    "$data/history.json" 2>/dev/null || true
}

start_brivola --minimized
wait_for_setup
wait_for_tray_item
# The shortcut is registered once the tray shows it.
wait_for '[[ "$(tray_menu_summary)" == *"|Control+Alt+1"* ]]' 20 || fail "no shortcut in the tray menu"

xdotool keydown ctrl+alt+1
sleep 3
xdotool keyup ctrl+alt+1
wait_for_notification "Perfil «Casa» aplicado" 30 || fail "holding the shortcut applied nothing"
sleep 3  # time for any further apply to show
[[ "$(triggers)" == "hotkey" ]] || fail "history after holding the shortcut: $(triggers | tr '\n' ' ')"
[[ $(wc -l <"$WORK/networksetup.log") -eq 2 ]] ||
  fail "network-setup ran $(wc -l <"$WORK/networksetup.log") times for one press"

xdotool key ctrl+alt+1
wait_for '[[ "$(triggers)" == $'"'"'hotkey\nhotkey'"'"' ]]' 30 ||
  fail "the next press did not apply again: $(triggers | tr '\n' ' ')"
stop_brivola
echo "hotkey test passed"
