#!/usr/bin/env bash
# The built executable in its privileged mode: each refusal ends with its
# message on standard error, in the result file, and status 1. No row reaches
# the network-setup tool, so nothing on this machine changes.
set -u
exe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

b64() { printf '%s' "$1" | base64 -w0 | tr '+/' '-_' | tr -d '='; }

check() {  # expected-message args...
  local expected=$1; shift
  : > "$tmp/result"
  "$exe" --result "$tmp/result" "$@" 2> "$tmp/err" >"$tmp/out"
  local status=$?
  local err; err=$(cat "$tmp/err")
  local result; result=$(cat "$tmp/result")
  if [[ $status -ne 1 || "$err" != "$expected" || "$result" != "$expected" || -s "$tmp/out" ]]; then
    echo "FAIL: $* -> status $status, stderr '$err', result '$result' (expected '$expected')"
    fails=$((fails + 1))
  fi
}

check "configuración inválida: falta payload" --minimized --apply
check "configuración inválida: payload no es base64 válido" --apply 'e30='
check "EOF while parsing a value at line 1 column 0" --apply ''
check "missing field \`ipv4\` at line 1 column 19" --apply "$(b64 '{"adapter":"Wi-Fi"}')"
check "configuración inválida: nombre de adaptador no válido: \"-x\"" \
  --apply "$(b64 '{"adapter":"-x","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}}')"
check "configuración inválida: nombre de adaptador no válido: \"   \"" \
  --apply "$(b64 '{"adapter":"   ","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}}')"
check "configuración inválida: prefijo /33 fuera de rango (1-32)" \
  --apply "$(b64 '{"adapter":"en0","ipv4":{"mode":"static","address":"10.0.0.2","prefix":33},"dns":{"mode":"auto"}}')"
check "configuración inválida: en macOS una IP estática necesita puerta de enlace" \
  --apply "$(b64 '{"adapter":"en0","ipv4":{"mode":"static","address":"10.0.0.2","prefix":24},"dns":{"mode":"auto"}}')"

# The result file: never written through a link, into a pipe or into a file
# of two names; the mode neither blocks nor touches what such a name leads to.
rows=8
missing="configuración inválida: falta payload"
result_refused() {  # name-in-tmp reason
  rows=$((rows + 1))
  local status=0
  timeout 20 "$exe" --result "$tmp/$1" --apply 2>"$tmp/err" || status=$?
  local expected="$missing"$'\n'"no se escribe el resultado en $tmp/$1: $2"
  if [[ $status -ne 1 || "$(cat "$tmp/err")" != "$expected" ||
        "$(cat "$tmp/target")" != untouched ]]; then
    echo "FAIL: --result $1 -> status $status, stderr '$(cat "$tmp/err")', target '$(cat "$tmp/target")'"
    fails=$((fails + 1))
  fi
}
echo untouched >"$tmp/target"
ln -s "$tmp/target" "$tmp/link"
result_refused link "es un enlace simbólico"
ln "$tmp/target" "$tmp/second-name"
result_refused second-name "el archivo tiene otros nombres (enlaces duros)"
mkfifo "$tmp/pipe"
result_refused pipe "no es un archivo regular"

echo "$((rows - fails)) passed, $fails failed"
[[ $fails -eq 0 ]]
