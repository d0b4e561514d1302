# Recording a combination another profile holds: "Casa" holds Ctrl+Alt+1. In
# the window, away from any shortcut field, the combination applies Casa as
# anywhere else. In the editor of "Oficina", with "Atajo global" reached by
# the keyboard, the same press applies nothing: the field records it, and the
# save stores it.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments.
source "$E2E_DIR/lib.sh"
failed() {
  screenshot record-shortcut-failed
  fail "$@"
}
start_window_manager
start_desktop_bus
copy_brivola_with_recording_tool

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
mkdir -p "$data"
profile() {
  printf '{"id": "%s", "name": "%s", "color": "#2563eb", "adapter": "Ethernet", "ipv4": {"mode": "dhcp"}, ' "$1" "$2"
  printf '"dns": {"mode": "auto"}, "rules": [], "autoApply": false, "hotkey": %s}' "$3"
}
echo "[$(profile 11111111-1111-4111-8111-111111111111 Casa '"CmdOrCtrl+Alt+1"'),
  $(profile 22222222-2222-4222-8222-222222222222 Oficina null)]" >"$data/profiles.json"

access() { /usr/bin/python3 "$E2E_DIR/page_access.py" "$@"; }
calls() { [[ -f "$WORK/networksetup.log" ]] && wc -l <"$WORK/networksetup.log" || echo 0; }
oficina_hotkey() {
  /usr/bin/python3 -c 'import json, sys; print([p for p in json.load(open(sys.argv[1])) if p["name"] == "Oficina"][0]["hotkey"])' \
    "$data/profiles.json"
}

start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || failed "no visible window titled Brivola"
id=$(visible_windows)
wait_for_tray_item
wait_for 'access rows Casa Oficina >/dev/null 2>&1' 30 || failed "the page does not list the profiles"
xdotool windowactivate --sync "$id"

# Not recording: the press is the shortcut's.
xdotool key --clearmodifiers ctrl+alt+1
wait_for_notification "Perfil «Casa» aplicado" 30 || failed "the shortcut applied nothing in the window"
applied=$(calls)
((applied > 0)) || failed "the apply ran no network-setup program"

# The editor of Oficina, then the keyboard's way to "Atajo global".
read -r x y < <(access centre "Editar Oficina")
xdotool mousemove "$x" "$y" click 1
wait_for '[[ "$(access focused 2>/dev/null)" == *$'"'"'\tNombre'"'"' ]]' 20 ||
  failed "the editor did not open with its name field focused: $(access focused 2>&1)"
for _ in $(seq 20); do
  [[ "$(access focused 2>/dev/null)" == *$'\tAtajo global' ]] && break
  xdotool key Tab
  sleep 0.2
done
[[ "$(access focused 2>/dev/null)" == *$'\tAtajo global' ]] ||
  failed "Tab did not reach \"Atajo global\": $(access focused 2>&1)"

xdotool key --clearmodifiers ctrl+alt+1
sleep 3  # time for an apply to start, had the press gone to one
[[ $(calls) -eq $applied ]] || failed "the press in the shortcut field applied Casa"
# Ctrl+S in the field would be recorded too: the form saves from the next one.
xdotool key Tab
xdotool key --clearmodifiers ctrl+s
wait_for '[[ "$(oficina_hotkey)" == "CmdOrCtrl+Alt+1" ]]' 20 ||
  failed "the field did not record the combination: Oficina's hotkey is $(oficina_hotkey)"
[[ $(calls) -eq $applied ]] || failed "saving applied a profile"
stop_brivola
echo "record shortcut test passed"
