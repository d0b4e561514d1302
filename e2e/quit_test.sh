# Ending the program: SIGINT and SIGTERM end it as "Salir" does, with status 0
# and without the icon folder left behind; "Salir" while an apply runs lets the
# apply finish — both network-setup commands and its history entry — first.
# Meanwhile the menu's marks still show the stored active profile: the toolkit's
# own flip of a clicked check item does not reach the tray host.
#
# A copy of brivola runs beside a network-setup program of the test's own,
# which records its arguments and, for the DHCP command, waits until the test
# lets it go on.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
for signal in INT TERM; do
  start_brivola --minimized
  wait_for_setup
  wait_for '[[ -n "$(icon_folders)" ]]' 20 || fail "no icon folder"
  kill -s "$signal" "$BRIVOLA_PID"
  expect_end "SIG$signal"
  rm -f "$DESKTOP/items"
done

# Its DHCP command waits for $WORK/go (or the end of the test's folder).
copy_brivola_with_recording_tool "$(
  cat <<EOF
if [ "\$1" = -setdhcp ]; then
  touch "$WORK/started"
  while [ ! -f "$WORK/go" ] && [ -d "$WORK" ]; do sleep 0.1; done
fi
EOF
)"
data="$XDG_DATA_HOME/com.Quendaro.Brivola"
store_casa
start_brivola --minimized
wait_for_tray_item
click_tray_item "Casa  ·  DHCP" || fail "cannot choose Casa in the tray menu"
wait_for '[[ -f "$WORK/started" ]]' 30 || fail "the apply did not start"
[[ "$(tray_menu_summary)" == *$'\nCasa  ·  DHCP|true|0|\n'* ]] ||
  fail "Casa is marked before its apply ended:"$'\n'"$(tray_menu_summary)"
click_tray_item "Salir" || fail "cannot choose Salir"
sleep 2
alive || fail "Salir ended brivola in the middle of an apply"
touch "$WORK/go"
expect_end "Salir during an apply"
[[ "$(cat "$WORK/networksetup.log")" == $'-setdhcp Ethernet\n-setdnsservers Ethernet Empty' ]] ||
  fail "the apply was cut off: $(cat "$WORK/networksetup.log")"
grep -q '"trigger": "tray"' "$data/history.json" || fail "the apply's history entry is missing"
echo "quit test passed"
