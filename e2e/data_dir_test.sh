# A data folder that cannot be created ends start-up with the fatal message.
source "$E2E_DIR/lib.sh"
echo "not a folder" >"$WORK/file"
set +e
XDG_DATA_HOME="$WORK/file/sub" timeout 30 "$BRIVOLA" >"$WORK/brivola.out" 2>"$WORK/brivola.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "start-up ended with status $status"
grep -qx 'error al iniciar Brivola: fallo en la preparación de la aplicación: Not a directory (os error 20)' \
  "$WORK/brivola.err" || fail "unexpected message"
[[ -z "$(visible_windows)" ]] || fail "a window is visible"
echo "data folder test passed"
