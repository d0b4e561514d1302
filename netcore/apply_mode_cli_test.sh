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
check "configuración inválida: prefijo /33 fuera de rango (1-32)" \
  --apply "$(b64 '{"adapter":"en0","ipv4":{"mode":"static","address":"10.0.0.2","prefix":33},"dns":{"mode":"auto"}}')"
check "configuración inválida: en macOS una IP estática necesita puerta de enlace" \
  --apply "$(b64 '{"adapter":"en0","ipv4":{"mode":"static","address":"10.0.0.2","prefix":24},"dns":{"mode":"auto"}}')"

echo "$((7 - fails)) passed, $fails failed"
[[ $fails -eq 0 ]]
