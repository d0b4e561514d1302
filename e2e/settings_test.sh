# The settings page in the real window: start at login switched on and off
# writes and removes a valid autostart entry (whose Exec quotes a program path
# with a blank and a quote in it), and the desktop starts that entry minimized;
# the profiles exported with a password through the save dialog come back
# through the open dialog, not with a wrong password.
source "$E2E_DIR/lib.sh"
failed() {
  screenshot settings-failed
  fail "$@"
}

data="$XDG_DATA_HOME/com.Quendaro.Brivola"
entry="$XDG_CONFIG_HOME/autostart/com.quendaro.brivola.desktop"
program="$WORK/my app's/brivola"
backup="$WORK/copias de \"hoy\"/perfiles.brivola"
mkdir -p "$data" "$(dirname "$program")" "$(dirname "$backup")"
copy_brivola "$(dirname "$program")"

profile() {
  printf '{"id": "%s", "name": "%s", "color": "#%s", "adapter": "Ethernet", "ipv4": {"mode": "dhcp"}, ' "$1" "$2" "$3"
  printf '"dns": {"mode": "auto"}, "rules": [], "autoApply": false, "hotkey": null}'
}
# Casa's colour shows only once the page has loaded the profiles (and with
# them the settings, without which the settings page is empty).
casa=$(profile 11111111-1111-4111-8111-111111111111 "Casa e2e" c026d3)
oficina=$(profile 22222222-2222-4222-8222-222222222222 "Oficina e2e" 2563eb)
otro=$(profile 33333333-3333-4333-8333-333333333333 "Otro e2e" 2563eb)
echo "[$casa, $oficina]" >"$data/profiles.json"

# The stored profile names, in order, on one line.
stored_names() { sed -n 's/.*"name": "\([^"]*\)".*/\1/p' "$data/profiles.json" | paste -sd '|'; }

# The settings page with the keyboard's focus just before its first box: a
# click on the empty rail puts the focus there, then Ctrl+4 and the four rail
# buttons.
settings_page() {
  xdotool windowactivate --sync "$id"
  xdotool mousemove --window "$id" 28 500 click 1
  xdotool key --clearmodifiers ctrl+4
  sleep 0.5
  xdotool key Tab Tab Tab Tab
}

# Presses Return on the focused button, waits for the file dialog to take the
# focus (titled "Brivola"), types the path $1 (after the keys $2 that reach the
# path field) and accepts it; waits until the main window has the focus again.
choose_file() {
  xdotool key Return
  wait_for '[[ "$(xdotool getactivewindow)" != "$id" ]]' 20 || failed "no file dialog came up"
  # Named as the desktop names the application, not as its executable.
  local title
  title=$(xdotool getwindowname "$(xdotool getactivewindow)")
  [[ $title == Brivola ]] || failed "the file dialog is titled \"$title\", not \"Brivola\""
  # The chooser takes keys once it has drawn itself.
  sleep 1
  screenshot "settings-dialog-$3"
  # Held a moment, as a hand does: GTK's chooser makes its location entry on
  # the press, and a release that comes at once reaches the entry before it
  # is realized (a GTK critical). The letter is let go before the modifier, as
  # a hand does: a slow machine may repeat the held letter, and a repeat that
  # came between the two releases would type it into the path.
  xdotool keydown --clearmodifiers $2
  sleep 0.3
  xdotool keyup "${2##*+}"
  xdotool keyup "${2%+*}"
  sleep 0.5
  xdotool type --delay 20 "$1"
  sleep 0.5
  xdotool key Return
  wait_for '[[ "$(xdotool getactivewindow)" == "$id" ]]' 20 || failed "the file dialog did not close"
}

start_window_manager
start_desktop_bus
BRIVOLA=$program
start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no visible window titled Brivola"
id=$(visible_windows | head -n 1)
wait_for "window_shows $id C026D3 settings-start" 60 || fail "the page did not show the stored profiles"

# Start at login: on, off, on again.
settings_page
xdotool key Tab space
wait_for '[[ -f "$entry" ]]' 20 || failed "switching start at login on wrote no entry"
desktop-file-validate "$entry" || failed "the entry is not a valid desktop entry: $(cat "$entry")"
grep -qxF "Exec=\"$program\" --minimized" "$entry" || failed "unexpected Exec line: $(grep Exec "$entry")"
screenshot settings-autostart-on
xdotool key space
wait_for '[[ ! -e "$entry" ]]' 20 || failed "switching start at login off left the entry"
xdotool key space
wait_for '[[ -f "$entry" ]]' 20 || failed "switching start at login on again wrote no entry"

# Export through the save dialog: the name field takes a whole path.
xdotool key Tab Tab Tab
xdotool type --delay 30 "secreto e2e"
xdotool key Tab
choose_file "$backup" ctrl+a save
wait_for '[[ -s "$backup" ]]' 20 || failed "the export wrote no file"
grep -q '"format": "brivola-export"' "$backup" || failed "the file is no export: $(head -c 200 "$backup")"
! grep -q "Casa e2e" "$backup" || failed "the export holds the profiles in the clear"

# Another list on disk; a wrong password imports nothing.
echo "[$otro]" >"$data/profiles.json"
settings_page
xdotool key Tab Tab Tab Tab
xdotool type --delay 30 "equivocada"
xdotool key Tab Tab
choose_file "$backup" ctrl+l open-wrong
sleep 2
screenshot settings-wrong-password
sleep 1
[[ "$(stored_names)" == "Otro e2e" ]] || failed "a wrong password changed the profiles: $(stored_names)"

# The right password merges the file's profiles behind the stored one.
settings_page
xdotool key Tab Tab Tab Tab ctrl+a
xdotool type --delay 30 "secreto e2e"
xdotool key Tab Tab
choose_file "$backup" ctrl+l open
wait_for '[[ "$(stored_names)" == "Otro e2e|Casa e2e|Oficina e2e" ]]' 20 ||
  fail "the import did not merge the profiles: $(stored_names)"
screenshot settings-imported
alive || failed "brivola ended"
stop_brivola

# The desktop starts the entry at login: brivola comes up minimized.
/usr/bin/python3 - "$entry" <<'PY' || failed "the desktop could not launch the entry"
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
sys.exit(0 if info is not None and info.launch([], None) else 1)
PY
wait_for 'pgrep -f -x "$program --minimized" >/dev/null' 20 || failed "the entry did not start brivola --minimized"
BRIVOLA_PID=$(pgrep -f -x "$program --minimized" | head -n 1)
sleep 3
alive || failed "brivola started at login ended"
[[ -z "$(visible_windows)" ]] || failed "brivola started at login showed its window"
stop_brivola
echo "settings test passed"
