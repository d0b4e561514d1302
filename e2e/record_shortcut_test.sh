# Recording a combination another profile holds: "Casa" holds Ctrl+Alt+1. In
# the window, away from any shortcut field, the combination applies Casa as
# anywhere else. In the editor of "Oficina", with "Atajo global" reached by
# the keyboard, the same press applies nothing: the field records it, and the
# save stores it. Shortcuts are registered in the profiles' stored order, so
# after the save the profile higher in the list holds the combination: with
# Casa above Oficina, the press still applies Casa (Oficina gets the warning);
# with Oficina above Casa, it applies Oficina, and Casa has lost it.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments: Casa takes DHCP, Oficina a static address.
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
casa_applied="-setdhcp Ethernet"
oficina_applied="-setmanual Ethernet 192.0.2.10 255.255.255.0 192.0.2.1"
profile() {
  printf '{"id": "%s", "name": "%s", "color": "#2563eb", "adapter": "Ethernet", "ipv4": %s, ' "$1" "$2" "$4"
  printf '"dns": {"mode": "auto"}, "rules": [], "autoApply": false, "hotkey": %s}' "$3"
}
casa() { profile 11111111-1111-4111-8111-111111111111 Casa '"CmdOrCtrl+Alt+1"' '{"mode": "dhcp"}'; }
oficina() {
  profile 22222222-2222-4222-8222-222222222222 Oficina null \
    '{"mode": "static", "address": "192.0.2.10", "prefix": 24, "gateway": "192.0.2.1"}'
}

access() { /usr/bin/python3 "$E2E_DIR/page_access.py" "$@"; }
calls() { [[ -f "$WORK/networksetup.log" ]] && wc -l <"$WORK/networksetup.log" || echo 0; }
oficina_hotkey() {
  /usr/bin/python3 -c 'import json, sys; print([p for p in json.load(open(sys.argv[1])) if p["name"] == "Oficina"][0]["hotkey"])' \
    "$data/profiles.json"
}

# Presses Ctrl+Alt+1 away from any shortcut field and waits for an apply whose
# first network-setup call is $1; $2 says when.
press_applies() {
  local before want=$1
  before=$(calls)
  xdotool key --clearmodifiers ctrl+alt+1
  wait_for '(($(calls) > before))' 30 || failed "the shortcut applied nothing $2"
  sleep 1  # the apply's second call
  [[ "$(sed -n "$((before + 1))p" "$WORK/networksetup.log")" == "$want" ]] ||
    failed "the shortcut $2 did not apply the profile that runs $want:"$'\n'"$(tail -n 4 "$WORK/networksetup.log")"
}

# One round with the profiles in the order $1 ("Casa Oficina" or "Oficina
# Casa"): the combination is recorded into Oficina, and after the save it
# applies the profile whose first call is $2.
record_round() {
  local order=$1 after_save=$2 id applied
  if [[ $order == "Casa Oficina" ]]; then
    echo "[$(casa), $(oficina)]" >"$data/profiles.json"
  else
    echo "[$(oficina), $(casa)]" >"$data/profiles.json"
  fi
  # Nothing active yet: the list shows the names alone.
  rm -f "$DESKTOP/items" "$data/settings.json"
  start_brivola
  wait_for '[[ -n "$(visible_windows)" ]]' 30 || failed "no visible window titled Brivola"
  id=$(visible_windows)
  wait_for_tray_item
  # shellcheck disable=SC2086  # the names, one a word
  wait_for "access rows $order >/dev/null 2>&1" 30 || failed "the page does not list the profiles: $(access rows $order 2>&1)"
  xdotool windowactivate --sync "$id"

  # Not recording: the press is the shortcut's.
  press_applies "$casa_applied" "in the window, before the recording ($order)"
  applied=$(calls)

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
  [[ $(calls) -eq $applied ]] || failed "the press in the shortcut field applied a profile ($order)"
  # Ctrl+S in the field would be recorded too: the form saves from the next one.
  xdotool key Tab
  xdotool key --clearmodifiers ctrl+s
  wait_for '[[ "$(oficina_hotkey)" == "CmdOrCtrl+Alt+1" ]]' 20 ||
    failed "the field did not record the combination: Oficina's hotkey is $(oficina_hotkey)"
  [[ $(calls) -eq $applied ]] || failed "saving applied a profile ($order)"

  # Registered again in stored order: the higher profile holds the combination.
  press_applies "$after_save" "after the save ($order)"
  stop_brivola
}

record_round "Casa Oficina" "$casa_applied"
record_round "Oficina Casa" "$oficina_applied"
echo "record shortcut test passed"
