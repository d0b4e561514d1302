# brivola's parts — the window application (the module brivola-app.so) and the
# web view (the program brivola-webview) — are found beside the executable and
# nowhere else. The apply mode loads neither toolkit and needs neither; a
# second launch with --minimized loads no WebKit and starts no web view, and a
# plain one ends the web view program it started before it knew of the first
# (which is to show its window) before it ends itself; a missing part is a
# clear error, and without the web view the tray still runs.
source "$E2E_DIR/lib.sh"
start_window_manager
start_desktop_bus
full=$BRIVOLA

# The shared objects a run of "$@" loaded, from the loader's own record.
loaded_by() {
  local log="$WORK/loader.$RANDOM"
  LD_DEBUG=files LD_DEBUG_OUTPUT="$log" "$@" >/dev/null 2>&1 || true
  grep -ho 'file=[^ ]*' "$log".* | sort -u
  rm -f "$log".*
}

loaded=$(loaded_by "$full" --apply 'not!base64')
[[ -n "$loaded" ]] || fail "no record of the loader"
if grep -E 'gtk|webkit|brivola-' <<<"$loaded"; then fail "--apply loaded a toolkit or a module"; fi

# The executable alone: the apply mode works, the application names what it misses.
lean="$WORK/lean"
mkdir -p "$lean"
cp "$full" "$lean/brivola"
set +e
"$lean/brivola" --apply 'not!base64' 2>"$WORK/lean-apply.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "--apply without modules ended with status $status"
[[ "$(cat "$WORK/lean-apply.err")" == "configuración inválida: payload no es base64 válido" ]] ||
  fail "--apply without modules: $(cat "$WORK/lean-apply.err")"
# Nor does a module on the library search path stand in for the one beside it.
set +e
LD_LIBRARY_PATH=$(dirname "$full") timeout 30 "$lean/brivola" --minimized 2>"$WORK/lean.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "without brivola-app.so the application ended with status $status"
grep -q "^error al iniciar Brivola: cannot load the module $lean/brivola-app.so: " "$WORK/lean.err" ||
  fail "unexpected message without brivola-app.so: $(cat "$WORK/lean.err")"
# A plain start has started the web view program before it opens the module:
# without the module, that program ends with it.
cp "$(dirname "$full")/brivola-webview" "$lean/"
set +e
timeout 30 "$lean/brivola" 2>"$WORK/lean-shown.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "a plain start without brivola-app.so ended with status $status"
grep -q "^error al iniciar Brivola: cannot load the module $lean/brivola-app.so: " "$WORK/lean-shown.err" ||
  fail "unexpected message of a plain start without brivola-app.so: $(cat "$WORK/lean-shown.err")"
left=$(pgrep -f "^$lean/brivola-webview" || true)
[[ -z "$left" ]] || fail "the web view program outlived a start without brivola-app.so: $left"

# A second launch hands over to the first without loading WebKit.
start_brivola --minimized
wait_for_tray_item
loaded=$(loaded_by timeout 30 "$full" --minimized)
grep -q 'brivola-app.so' <<<"$loaded" || fail "the second launch did not load the application"
if grep -E 'webkit|brivola-webview' <<<"$loaded"; then fail "the second launch loaded WebKit"; fi
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "the second launch did not show the first's window"
stop_brivola
rm -f "$DESKTOP/items"

# A plain second launch: of the web view programs of this copy, only the first
# instance's is left once it has handed over.
copy="$WORK/copy"
copy_brivola "$copy"
BRIVOLA="$copy/brivola"
start_brivola
wait_for_tray_item
wait_for "pgrep -P $BRIVOLA_PID -x brivola-webview >/dev/null" 30 || fail "no web view for the first window"
timeout 30 "$BRIVOLA" || fail "the plain second launch failed"
others=$(pgrep -f "^$copy/brivola-webview" | grep -vxF "$(pgrep -P "$BRIVOLA_PID" -x brivola-webview)" || true)
[[ -z "$others" ]] || fail "the second launch left a web view program of its own: $others"
stop_brivola
BRIVOLA=$full
rm -f "$DESKTOP/items"

# Without the web view program the tray runs and the window gives the reason.
partial="$WORK/partial"
mkdir -p "$partial"
cp "$full" "$(dirname "$full")/brivola-app.so" "$partial/"
BRIVOLA="$partial/brivola"
start_brivola --minimized
wait_for_tray_item
click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
wait_for "grep -q 'cannot start the web view $partial/brivola-webview: ' '$WORK/brivola.err'" 10 ||
  fail "no message about the missing web view program"
screenshot modules-no-web-view
sleep 1
alive || fail "brivola ended without its web view module"
[[ -n "$(desktop_bus title)" ]] || fail "the tray item is gone"
stop_brivola
echo "modules test passed"
