#!/usr/bin/env bash
# Starts Brivola; on a machine without a display it starts it under Xvfb.
set -euo pipefail
exe=$1; shift
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then exec "$exe" "$@"; fi
echo "no display found: starting Brivola under Xvfb (xvfb-run) with a private D-Bus session; stop it with Ctrl-C" >&2
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$exe" "$@"
