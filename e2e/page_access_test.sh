# The page as a screen reader and a narrow window meet it: three profiles, one
# of them with a long name and a long summary (four DNS servers). Every row's
# buttons are push buttons that screen readers reach, named after their
# profile, and they lie inside the list box and the window at the default size
# and at the window's smallest; with the editor open, every control has a name
# of its own, neither its placeholder nor its value; Escape gives the focus
# back to the row. Pictures of the long list in the light and the dark theme
# are saved as artefacts. brivola runs as a copy beside a fake network-setup
# tool, in the harness's own network and mount namespaces.
source "$E2E_DIR/lib.sh"
require_private_network

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
long="Laboratorio de pruebas de red del edificio norte, planta tercera"
copy_brivola "$WORK/bin"
cat >"$WORK/bin/networksetup" <<'FAKE'
#!/bin/sh
if [ "$1" = -listallhardwareports ]; then
  printf 'Hardware Port: Ethernet\nDevice: brv0\nEthernet Address: 02:00:00:00:77:05\n\n'
fi
exit 0
FAKE
printf '#!/bin/sh\nexit 1\n' >"$WORK/bin/ipconfig"
chmod +x "$WORK/bin/networksetup" "$WORK/bin/ipconfig"

mkdir -p "$data"
cat >"$data/profiles.json" <<EOF
[
  { "id": "3f2b8c1e-9d4a-4e7b-8a61-2c5d9e0f1a7b", "name": "Casa", "color": null, "adapter": "Ethernet",
    "ipv4": { "mode": "dhcp" }, "dns": { "mode": "auto" }, "rules": [], "autoApply": false, "hotkey": null },
  { "id": "a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c", "name": "$long", "color": "#9333ea", "adapter": "Ethernet",
    "ipv4": { "mode": "static", "address": "10.120.130.140", "prefix": 24, "gateway": "10.120.130.1" },
    "dns": { "mode": "manual", "servers": ["1.1.1.1", "1.0.0.1", "149.112.112.112", "8.8.4.4"] },
    "rules": [{ "kind": "wifiSsid", "ssid": "LabNorte" }], "autoApply": true, "hotkey": "CmdOrCtrl+Alt+2" },
  { "id": "5e1d7c3b-2a4f-4c6e-8b0d-9f1a3c5e7b2d", "name": "Oficina", "color": "#16a34a", "adapter": "Ethernet",
    "ipv4": { "mode": "dhcp" }, "dns": { "mode": "auto" }, "rules": [], "autoApply": false, "hotkey": null }
]
EOF
cat >"$data/settings.json" <<'EOF'
{
  "autoswitch": false,
  "notify": false,
  "startMinimized": false,
  "activeProfile": "a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c"
}
EOF

access() { /usr/bin/python3 "$E2E_DIR/page_access.py" "$@"; }

# Saves a picture of the window $1 alone as $ARTIFACTS/$2.png.
window_shot() { window_info "$1" "$2" '%w' "$ARTIFACTS/$2.png" >/dev/null; }

# Sets id to the main window's once its page has rendered; $1 names the launch.
launch() {
  "$WORK/bin/brivola" >>"$WORK/brivola.out" 2>>"$WORK/brivola.err" &
  BRIVOLA_PID=$!
  wait_for '[[ -n "$(visible_windows)" ]]' 60 || fail "no visible window titled Brivola after the $1 launch"
  id=$(visible_windows | head -n 1)
  wait_for "page_rendered $id page-access-$1" 60 || fail "the page did not render after the $1 launch"
}

# Checks the rows at the window's present size, named $1 in messages.
check_rows() {
  wait_for 'access rows Casa "$long, activo" Oficina >"$WORK/rows.txt" 2>&1' 20 ||
    fail "at the $1 size: $(cat "$WORK/rows.txt")"$'\n'"$(page_tree)"
}

start_window_manager
launch light
check_rows default
window_shot "$id" page-access-light

# The window manager keeps the window at its smallest allowed size.
width() { xwininfo -id "$id" | awk '/^ *Width:/ { print $2 }'; }
default_width=$(width)
xdotool windowsize "$id" 320 240 || fail "the window cannot be resized"
wait_for '(($(width) < default_width))' 10 || fail "the window is still $(width) px wide"
sleep 1
check_rows smallest
window_shot "$id" page-access-light-narrow

# The editor of the long profile, opened with a click on its row's button.
read -r x y < <(access centre "Editar $long") || fail "no button to edit the long profile"
xdotool mousemove "$x" "$y" click 1
wait_for 'access focused 2>/dev/null | grep -qxF "$(printf "entry\tNombre")"' 20 ||
  fail "the editor did not open with the focus in Nombre: $(access focused 2>&1)"
access controls >"$WORK/controls.txt" 2>&1 || fail "$(cat "$WORK/controls.txt")"
for field in "entry	Nombre" "combo box	Adaptador" "entry	Dirección / prefijo" "entry	Puerta de enlace" \
  "entry	DNS" "entry	Redes Wi-Fi asociadas" "entry	Atajo global" "push button	Quitar LabNorte"; do
  grep -qxF "$field" "$WORK/controls.txt" || fail "no control '$field' in the editor: $(cat "$WORK/controls.txt")"
done
window_shot "$id" page-access-editor
xdotool key Escape
wait_for 'access focused 2>/dev/null | grep -qxF "$(printf "list item\t%s, activo" "$long")"' 10 ||
  fail "the focus did not go back to the row: $(access focused 2>&1)"
window_shot "$id" page-access-focus-back

alive || fail "brivola ended"
stop_brivola

# The same list in the dark theme, once the first instance has left the bus.
wait_for '! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner com.quendaro.brivola | grep -q true' 10 ||
  fail "the first instance still owns its name on the bus"
GTK_THEME=Adwaita:dark launch dark
check_rows "default (dark)"
window_shot "$id" page-access-dark
stop_brivola
echo "page access test passed"
