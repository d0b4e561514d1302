# The tray as a tray host sees it: the exported menu shows the header, the
# stored profiles and the fixed items; choosing a profile applies it, records
# it in the history with the trigger "tray", notifies and checks the profile in
# a rebuilt menu; the profile's global shortcut does the same with "hotkey";
# the Wi-Fi watcher follows the joined network in the menu's header, suggests
# a profile whose rule names it and applies one that asks for it ("auto"); the
# host's activation of the icon shows the window and "Salir" ends the program.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which only records its arguments, and an interface-summary program that names
# the network written in $WORK/ssid: the tool table looks for both beside the
# executable, so nothing touches this machine's network.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus

copy_brivola_with_recording_tool
bin="$WORK/bin"
cat >"$bin/ipconfig" <<EOF
#!/bin/sh
[ "\$*" = "getsummary en0" ] || exit 2
[ -f "$WORK/ssid" ] && printf '<dictionary> {\\n  SSID : %s\\n}\\n' "\$(cat "$WORK/ssid")"
exit 0
EOF
chmod +x "$bin/ipconfig"

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
mkdir -p "$data"
cat >"$data/profiles.json" <<'EOF'
[
  {
    "id": "3f2b8c1e-9d4a-4e7b-8a61-2c5d9e0f1a7b",
    "name": "Casa",
    "color": null,
    "adapter": "Ethernet",
    "ipv4": { "mode": "dhcp" },
    "dns": { "mode": "auto" },
    "rules": [{ "kind": "wifiSsid", "ssid": "CasaNet" }],
    "autoApply": false,
    "hotkey": "CmdOrCtrl+Alt+1"
  },
  {
    "id": "a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c",
    "name": "Oficina",
    "color": "#2f80ed",
    "adapter": "Ethernet",
    "ipv4": { "mode": "static", "address": "192.168.10.50", "prefix": 24, "gateway": "192.168.10.1" },
    "dns": { "mode": "manual", "servers": ["192.168.10.1"] },
    "rules": [],
    "autoApply": false,
    "hotkey": "CmdOrCtrl+Alt+2"
  },
  {
    "id": "5e1d7c3b-2a4f-4c6e-8b0d-9f1a3c5e7b2d",
    "name": "Lab",
    "color": null,
    "adapter": "Ethernet",
    "ipv4": { "mode": "dhcp" },
    "dns": { "mode": "auto" },
    "rules": [{ "kind": "wifiSsid", "ssid": "LabNet" }],
    "autoApply": true,
    "hotkey": null
  }
]
EOF

# The newest history entry as "trigger|profileName|ok".
newest_history() {
  /usr/bin/python3 - "$data/history.json" <<'EOF'
import json, sys
try:
    entries = json.load(open(sys.argv[1], encoding="utf-8"))
except (OSError, ValueError):
    sys.exit(0)
if entries:
    e = entries[0]
    print(f"{e['trigger']}|{e['profileName']}|{str(e['ok']).lower()}")
EOF
}

# The menu expected with nothing active, then with Casa, Oficina or Lab
# checked; $2 is the header ("Brivola" while no Wi-Fi network is known).
menu_with() {
  local casa=0 oficina=0 lab=0
  [[ $1 == Casa ]] && casa=1
  [[ $1 == Oficina ]] && oficina=1
  [[ $1 == Lab ]] && lab=1
  printf '%s\n' "${2:-Brivola}|false|-1|" "---" \
    "Casa  ·  DHCP|true|$casa|Control+Alt+1" \
    "Oficina  ·  192.168.10.50|true|$oficina|Control+Alt+2" \
    "Lab  ·  DHCP|true|$lab|" \
    "---" "Diagnóstico rápido|true|-1|" "Abrir Brivola|true|-1|" "---" "Salir|true|-1|"
}

start_brivola --minimized
wait_for_setup
wait_for_tray_item
wait_for '[[ "$(tray_menu_summary)" == "$(menu_with none)" ]]' 20 ||
  fail "unexpected tray menu:"$'\n'"$(tray_menu_summary)"
[[ "$(desktop_bus title)" == "Brivola" ]] || fail "tray title is $(desktop_bus title)"
[[ -z "$(visible_windows)" ]] || fail "a window is visible with --minimized"

# Choosing a profile in the tray's menu.
click_tray_item "Casa  ·  DHCP" || fail "cannot choose Casa in the tray menu"
wait_for_notification "Perfil «Casa» aplicado" 30 || fail "no notification for Casa"
grep -qx -- '-setdhcp Ethernet' "$WORK/networksetup.log" || fail "Casa's DHCP command did not run"
grep -qx -- '-setdnsservers Ethernet Empty' "$WORK/networksetup.log" ||
  fail "Casa's DNS command did not run"
[[ "$(newest_history)" == "tray|Casa|true" ]] || fail "newest history entry: $(newest_history)"
wait_for '[[ "$(tray_menu_summary)" == "$(menu_with Casa)" ]]' 20 ||
  fail "the menu does not show Casa checked:"$'\n'"$(tray_menu_summary)"
wait_for '[[ "$(desktop_bus title)" == "Brivola · Casa" ]]' 10 ||
  fail "tray title is $(desktop_bus title)"

# Pressing Oficina's global shortcut.
xdotool key ctrl+alt+2
wait_for_notification "Perfil «Oficina» aplicado" 30 || fail "no notification for Oficina"
grep -qx -- '-setmanual Ethernet 192.168.10.50 255.255.255.0 192.168.10.1' "$WORK/networksetup.log" ||
  fail "Oficina's address command did not run"
[[ "$(newest_history)" == "hotkey|Oficina|true" ]] || fail "newest history entry: $(newest_history)"
wait_for '[[ "$(tray_menu_summary)" == "$(menu_with Oficina)" ]]' 20 ||
  fail "the menu does not show Oficina checked:"$'\n'"$(tray_menu_summary)"
# Brivola's notifications carry its name and icon.
grep -q '"app_name": "Brivola", "app_icon": "file:///.*", "summary": "Brivola", "body": "Perfil «Oficina» aplicado"' \
  "$DESKTOP/notifications" || fail "unexpected notification: $(tail -1 "$DESKTOP/notifications")"

# Joining a network that Casa's rule names: the header follows and Casa is
# suggested (the watcher reads the name every 5 seconds).
echo CasaNet >"$WORK/ssid"
wait_for '[[ "$(tray_menu_summary)" == "$(menu_with Oficina "Wi-Fi: CasaNet")" ]]' 30 ||
  fail "the header does not follow the joined network:"$'\n'"$(tray_menu_summary)"
wait_for_notification "¿Aplicar «Casa»? Está en el menú de la bandeja." 30 ||
  fail "no suggestion of Casa"
grep -q '"summary": "Red conocida detectada", "body": "¿Aplicar «Casa»?' "$DESKTOP/notifications" ||
  fail "unexpected suggestion: $(tail -1 "$DESKTOP/notifications")"
[[ "$(newest_history)" == "hotkey|Oficina|true" ]] || fail "a suggestion applied something"

# Joining Lab's network, whose profile applies itself.
echo LabNet >"$WORK/ssid"
wait_for_notification "Perfil «Lab» aplicado" 30 || fail "Lab was not applied on joining LabNet"
[[ "$(newest_history)" == "auto|Lab|true" ]] || fail "newest history entry: $(newest_history)"
wait_for '[[ "$(tray_menu_summary)" == "$(menu_with Lab "Wi-Fi: LabNet")" ]]' 20 ||
  fail "the menu does not show Lab checked:"$'\n'"$(tray_menu_summary)"

# The host activates the icon (what stands in for a double click): the window shows.
desktop_bus activate || fail "cannot activate the tray item"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "activating the tray icon showed no window"
screenshot tray

click_tray_item "Salir" || fail "cannot choose Salir"
expect_end "Salir"
echo "tray test passed"
