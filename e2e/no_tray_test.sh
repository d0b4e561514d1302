# Without a tray host (no StatusNotifierItem watcher, no XEmbed tray) the tray
# icon cannot be reached: brivola --minimized shows its window anyway, says why
# once, and closing the window ends the program. Once a host appears, closing
# only hides the window again and "Salir" in the tray ends the program.
source "$E2E_DIR/lib.sh"
start_window_manager
reason="no hay bandeja del sistema: la ventana se muestra y cerrarla termina Brivola"

start_brivola --minimized
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window shows without a tray host"
wait_for 'page_rendered $(visible_windows) no-tray' 30 || fail "the page did not render"
[[ $(grep -c "$reason" "$WORK/brivola.err") -eq 1 ]] || fail "the reason is not logged once"
wmctrl -c Brivola
expect_end "closing the window"

# The host comes after the start.
start_brivola --minimized
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window shows without a tray host"
start_desktop_bus
wait_for_tray_item
wmctrl -c Brivola
wait_for '[[ -z "$(visible_windows)" ]]' 20 || fail "with a tray host the window did not hide"
sleep 1
alive || fail "brivola ended on a close request although a tray host shows its icon"
click_tray_item "Salir" || fail "cannot choose Salir"
wait_for '! alive' 20 || fail "Salir did not end brivola"
echo "no tray test passed"
