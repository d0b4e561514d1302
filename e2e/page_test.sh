# The page in the real window: a profile made with the keyboard is saved and
# listed, shows in the tray menu, is applied with its digit key (the toast and
# the history entry follow), and the page takes the light and the dark theme.
# brivola runs as a copy beside a fake network-setup tool. The test's own
# network and mount namespaces (made by the harness with unshare -n -m, with a
# private /etc/resolv.conf) get one veth adapter and a default route for the
# page to show; this machine's network is never touched.
source "$E2E_DIR/lib.sh"
require_private_network

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
copy_brivola "$WORK/bin"
cat >"$WORK/bin/networksetup" <<FAKE
#!/bin/sh
# Records each call; lists one hardware port for the namespace's adapter.
printf '%s\n' "\$*" >>"$WORK/networksetup.log"
if [ "\$1" = -listallhardwareports ]; then
  printf 'Hardware Port: Ethernet\nDevice: brv0\nEthernet Address: 02:00:00:00:77:05\n\n'
fi
exit 0
FAKE
cat >"$WORK/bin/ipconfig" <<'FAKE'
#!/bin/sh
exit 1
FAKE
chmod +x "$WORK/bin/networksetup" "$WORK/bin/ipconfig"
ip link add brv0 type veth peer name brv1
ip link set brv0 up
ip link set brv1 up
ip addr add 10.77.0.5/24 dev brv0
ip route add default via 10.77.0.1

launch() {
  "$WORK/bin/brivola" >>"$WORK/brivola.out" 2>>"$WORK/brivola.err" &
  BRIVOLA_PID=$!
}

# Saves a picture of the window $1 alone as $ARTIFACTS/$2.png; fails, rather
# than waits, when the window is gone.
window_shot() { window_info "$1" "$2" '%w' "$ARTIFACTS/$2.png" >/dev/null; }

# The page background in the picture $1.png: a pixel of the empty space below
# the profile list.
background() {
  convert "$ARTIFACTS/$1.png" -gravity SouthWest -crop 1x1+80+8 +repage -format '%[hex:u.p{0,0}]' info:
}

# Whether the colour $2 (hex) shows in the window $1, in a fresh picture
# $3.png; only in its bottom-right corner (the toasts' place) when $4 is "corner".
window_has() {
  local crop=100%x100%+0+0
  [[ "${4:-}" == corner ]] && crop=420x140+0+0
  window_shot "$1" "$3"
  convert "$ARTIFACTS/$3.png" -gravity SouthEast -crop "$crop" +repage -format %c histogram:info:- |
    grep -qi "#$2"
}

# Sets id to the main window's once it shows; $1 says which launch it is.
wait_for_main_window() {
  wait_for '[[ -n "$(visible_windows)" ]]' 60 || fail "no visible window titled Brivola after the $1 launch"
  id=$(visible_windows | head -n 1)
}

# Whether a running instance still owns the application's name on the bus; a
# launch meanwhile would hand over to it.
instance_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner com.quendaro.brivola | grep -q true
}

start_window_manager
start_desktop_bus
launch
wait_for_main_window first
wait_for "page_rendered $id page-start" 60 || fail "the page did not render"
sleep 1

# A new profile with the keyboard: Ctrl+N, its name, Enter.
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers ctrl+n
# The editor is open once its purple colour swatch shows.
wait_for "window_shows $id 9333EA page-editor" 10 || fail "Ctrl+N opened no editor"
xdotool type --delay 40 "Oficina e2e"
window_shot "$id" page-typed
xdotool key Return
wait_for '[[ -f "$data/profiles.json" ]] && grep -q "\"name\": \"Oficina e2e\"" "$data/profiles.json"' 20 ||
  fail "the profile was not saved"
grep -q '"adapter": "Ethernet"' "$data/profiles.json" || fail "the new profile is not on the listed adapter"
profile_id=$(sed -n 's/.*"id": "\([0-9a-f-]*\)".*/\1/p' "$data/profiles.json" | head -n 1)
wait_for_tray_item
wait_for 'tray_menu_summary | grep -qxF "Oficina e2e  ·  DHCP|true|0|"' 10 ||
  fail "the profile is not in the tray menu: $(tray_menu_summary)"
sleep 1
window_shot "$id" page-saved

# The digit key applies the first profile of the page's list: the fake tool is
# called, the "ok" toast shows (the save's toast has gone first, so that the
# one seen is the apply's), the history records the apply and the tray menu
# checks the profile.
wait_for "! window_has $id 16A34A page-quiet corner" 10 || fail "the save's toast stays"
: >"$WORK/networksetup.log"
xdotool key 1
wait_for 'grep -qx -- "-setdnsservers Ethernet Empty" "$WORK/networksetup.log"' 20 ||
  fail "the apply did not run the network-setup tool: $(cat "$WORK/networksetup.log")"
grep -qx -- "-setdhcp Ethernet" "$WORK/networksetup.log" || fail "no DHCP command"
wait_for "window_has $id 16A34A page-light corner" 5 || fail "no success toast (see $ARTIFACTS/page-light.png)"
wait_for '[[ -f "$data/history.json" ]] && grep -q "\"profileName\": \"Oficina e2e\"" "$data/history.json"' 10 ||
  fail "no history entry"
grep -q '"trigger": "manual"' "$data/history.json" || fail "the history entry is not a manual apply"
grep -q '"ok": true' "$data/history.json" || fail "the history entry is not a success"
grep -q "\"activeProfile\": \"$profile_id\"" "$data/settings.json" || fail "the profile is not the active one"
wait_for 'tray_menu_summary | grep -qxF "Oficina e2e  ·  DHCP|true|1|"' 10 ||
  fail "the tray menu does not check the applied profile: $(tray_menu_summary)"
colour=$(background page-light)
[[ $colour == F7F7F8 ]] || fail "the light page background is #$colour, not #f7f7f8"

alive || fail "brivola ended"
stop_brivola

# The same page in the dark theme.
wait_for '! instance_on_bus' 10 || fail "the first instance still owns its name on the bus"
GTK_THEME=Adwaita:dark "$WORK/bin/brivola" >>"$WORK/brivola.out" 2>>"$WORK/brivola.err" &
BRIVOLA_PID=$!
wait_for_main_window second
wait_for "page_rendered $id page-dark" 60 || fail "the dark page did not render"
sleep 2
window_shot "$id" page-dark
colour=$(background page-dark)
[[ $colour == 131417 ]] || fail "the dark page background is #$colour, not #131417"
stop_brivola
echo "page test passed"
