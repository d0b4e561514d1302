# --apply runs the privileged mode and nothing of the application: it works
# without a display or a D-Bus session and leaves no data folder behind.
source "$E2E_DIR/lib.sh"
set +e
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$BRIVOLA" --apply >"$WORK/apply.out" 2>"$WORK/apply.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "--apply alone ended with status $status"
grep -q 'configuración inválida: falta payload' "$WORK/apply.err" ||
  fail "unexpected message: $(cat "$WORK/apply.err")"
[[ ! -e "$XDG_DATA_HOME/com.Quendaro.Brivola" ]] || fail "--apply created the data folder"
[[ -z "$(visible_windows)" ]] || fail "--apply showed a window"
echo "apply test passed"
