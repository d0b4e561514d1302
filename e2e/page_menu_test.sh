# The page is an application, not a document to browse: a right click on it
# offers no way back, forward, to stop or to reload (a reload would throw away
# what the page holds); in a text field the menu key offers the editing of its
# text, and the field keeps its text and the focus.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
store_casa

# The menu items showing in brivola's and its page program's windows, one a line.
menu_items() {
  local app
  for app in brivola brivola-webview; do
    page_tree "$app" 2>/dev/null | awk -F '\t' '$1 ~ /menu item$/ { print $2 }'
  done
}
navigation='^(Back|Forward|Stop|Reload|Open .*|Download .*|Inspect Element)$'

start_brivola
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "no window"
id=$(visible_windows)
wait_for page_lists_casa 60 || fail "the page lists no profile"

# A right click on the list's empty space.
xdotool mousemove --window "$id" 400 500 click 3
sleep 2
screenshot page-menu-page
items=$(menu_items)
[[ -z "$items" ]] || fail "a right click on the page shows a menu:"$'\n'"$items"

# The menu key in the editor's name field.
xdotool key --clearmodifiers ctrl+n
xdotool type --delay 40 "Ofi"
wait_for '[[ "$(name_field)" == Ofi ]]' 10 || fail "typing did not reach the name field: $(name_field)"
xdotool key Menu
wait_for 'menu_items | grep -qx Paste' 10 || fail "the menu key in a field shows no editing menu: $(menu_items)"
screenshot page-menu-field
items=$(menu_items)
! grep -qE "$navigation" <<<"$items" || fail "the field's menu offers navigation:"$'\n'"$items"
xdotool key Escape
wait_for '[[ -z "$(menu_items)" ]]' 10 || fail "Escape did not close the menu"
xdotool type --delay 40 "cina"
wait_for '[[ "$(name_field)" == Oficina ]]' 10 || fail "the field lost its text or the focus: $(name_field)"
alive || fail "brivola ended"
stop_brivola
echo "page menu test passed"
