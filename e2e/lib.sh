# Helpers of the whole-program tests, sourced by each test script inside the
# harness (DISPLAY, a D-Bus session and a private home are already set).

fail() {
  echo "FAIL: $*" >&2
  [[ -f "$WORK/brivola.err" ]] && { echo "--- brivola's standard error:" >&2; cat "$WORK/brivola.err" >&2; }
  [[ -s "$WORK/desktop_bus.log" ]] && { echo "--- the tray host's output:" >&2; cat "$WORK/desktop_bus.log" >&2; }
  exit 1
}

# Waits up to $2 seconds (default 30) for the command in $1 to succeed.
wait_for() {
  local condition=$1 limit=${2:-30} i
  for ((i = 0; i < limit * 10; i++)); do
    eval "$condition" && return 0
    sleep 0.1
  done
  return 1
}

# A window manager, so close requests and window lists work as on a desktop:
# openbox, or the one named in $1 (xfwm4).
start_window_manager() {
  local manager=${1:-openbox} options=()
  # Without a compositor, as on the machines where xfwm4 runs without one.
  [[ $manager == xfwm4 ]] && options=(--compositor=off)
  "$manager" "${options[@]}" >"$WORK/$manager.log" 2>&1 &
  wait_for 'wmctrl -m >/dev/null 2>&1' 20 || {
    cat "$WORK/$manager.log" >&2
    fail "the window manager $manager did not start"
  }
}

# Stops the test unless it runs in network and mount namespaces of its own
# with a private /etc/resolv.conf (the harness makes them: unshare -n -m), so
# that what it changes never reaches this machine's network or resolver.
require_private_network() {
  [[ $(readlink /proc/self/ns/net) != "$(readlink /proc/1/ns/net)" ]] ||
    fail "not in a network namespace of its own"
  [[ $(readlink /proc/self/ns/mnt) != "$(readlink /proc/1/ns/mnt)" ]] ||
    fail "not in a mount namespace of its own"
  findmnt --noheadings --mountpoint /etc/resolv.conf >/dev/null ||
    fail "/etc/resolv.conf is not a private file"
}

# Starts brivola in the background with the given arguments; sets BRIVOLA_PID.
start_brivola() {
  "$BRIVOLA" "$@" >"$WORK/brivola.out" 2>"$WORK/brivola.err" &
  BRIVOLA_PID=$!
}

# Copies brivola with its module and web view program (brivola-app.so and
# brivola-webview, which it finds beside itself) into the folder $1.
copy_brivola() {
  mkdir -p "$1"
  cp "$BRIVOLA" "$(dirname "$BRIVOLA")"/brivola-app.so "$(dirname "$BRIVOLA")"/brivola-webview "$1/"
}

# Copies brivola into $WORK/bin beside a network-setup program of the test's
# own, which records each call's arguments in $WORK/networksetup.log and then
# runs the shell lines in $1, if any; BRIVOLA names the copy from then on.
copy_brivola_with_recording_tool() {
  local bin="$WORK/bin"
  copy_brivola "$bin"
  {
    printf '#!/bin/sh\n'
    printf 'printf '"'"'%%s\\n'"'"' "$*" >>"%s/networksetup.log"\n' "$WORK"
    printf '%s\n' "${1:-}"
  } >"$bin/networksetup"
  chmod +x "$bin/networksetup"
  BRIVOLA="$bin/brivola"
}

alive() { kill -0 "$BRIVOLA_PID" 2>/dev/null; }

# The ids of brivola's mapped windows titled exactly "Brivola" (the page's
# program, brivola-webview, names its window inside them so too). xdotool
# walks the whole window tree and ends at an X error, with nothing found, when
# a window goes away under it (the web view's windows while it embeds): such a
# search is made again.
visible_windows() {
  local found try window
  for try in 1 2 3 4 5 6 7 8 9 10; do
    found=$(xdotool search --onlyvisible --classname '^brivola$' 2>"$WORK/xdotool.log") && break
    grep -q '^X Error' "$WORK/xdotool.log" || break
  done
  for window in $found; do
    [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == Brivola ]] && echo "$window"
  done
  return 0
}

# Setup has run once the data folder exists.
wait_for_setup() {
  wait_for '[[ -d "$XDG_DATA_HOME/com.Quendaro.Brivola" ]]' 30 || fail "setup did not run"
}

# The folders of images that brivola keeps for the desktop, one a line.
icon_folders() { compgen -G "$XDG_RUNTIME_DIR/brivola-*" || true; }

# Waits for brivola's end after $1 (what ended it); fails unless it ends with
# status 0 and leaves no icon folder behind.
expect_end() {
  local status
  wait_for '! alive' 30 || fail "$1 did not end brivola"
  set +e
  wait "$BRIVOLA_PID"
  status=$?
  set -e
  [[ $status -eq 0 ]] || fail "brivola ended with status $status after $1"
  [[ -z "$(icon_folders)" ]] || fail "$1 left the icon folder behind: $(icon_folders)"
}

# Writes the stored profiles as one profile "Casa" (DHCP and automatic DNS on
# "Ethernet") whose hotkey is the JSON value $1 (default null).
store_casa() {
  local data="$XDG_DATA_HOME/com.Quendaro.Brivola"
  mkdir -p "$data"
  cat >"$data/profiles.json" <<EOF
[
  {
    "id": "3f2b8c1e-9d4a-4e7b-8a61-2c5d9e0f1a7b",
    "name": "Casa",
    "color": null,
    "adapter": "Ethernet",
    "ipv4": { "mode": "dhcp" },
    "dns": { "mode": "auto" },
    "rules": [],
    "autoApply": false,
    "hotkey": ${1:-null}
  }
]
EOF
}

# Ends brivola as the desktop does at logout, and waits for its orderly end
# (the tray icon and the image files go first). A brivola the desktop started
# is no child of the test's to wait for.
stop_brivola() {
  kill "$BRIVOLA_PID" 2>/dev/null || true
  wait "$BRIVOLA_PID" 2>/dev/null || true
  wait_for '! alive' 20 || fail "brivola did not end on SIGTERM"
  left_behind
}

# Fails when a process brivola started (its web view program, WebKit's
# processes) outlives it: such a process still holds brivola's error file.
# One that has ended, and only waits to be reaped, holds nothing; one caught
# in the middle of its end gets a moment.
left_behind() {
  local pids living
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(fuser "$WORK/brivola.err" 2>/dev/null) || true
    # shellcheck disable=SC2086  # one pid a word
    living=$([[ -n "${pids// /}" ]] && ps -o pid=,stat=,args= -p "$(echo $pids | tr ' ' ',')" |
      awk '$2 !~ /^Z/') || true
    [[ -z "$living" ]] && return 0
    sleep 0.1
  done
  echo "$living" >&2
  fail "processes of brivola outlived it"
}

screenshot() { import -window root "$ARTIFACTS/$1.png"; }

# Saves a screenshot as $2.png and prints what convert makes of the part the
# window $1 covers in the format $3 (such as %k, the number of colours),
# written as $4 (default info:). Fails when the window is gone.
window_info() {
  local info x y width height
  # Without a window id xwininfo would wait for a click on a window.
  [[ $1 =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]] || return 1
  # The client area's own place on the screen; the window manager's frame
  # around it is left out.
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
  width=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
  height=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
  screenshot "$2"
  convert "$ARTIFACTS/$2.png" -crop "${width}x${height}+${x}+${y}" +repage -format "$3" "${4:-info:}"
}

# The page in window $1 has rendered once its area holds more than a few
# colours (text on a background), which a blank or failed view does not. The
# screenshot is saved as $2.png.
page_rendered() {
  local colours
  colours=$(window_info "$1" "$2" '%k') || return 1
  ((colours > 8))
}

# Whether the colour $2 (hex, such as 2563EB) shows in the window $1, in a
# fresh screenshot saved as $3.png.
window_shows() { window_info "$1" "$3" %c histogram:info:- | grep -qi "#$2"; }

# The desktop's side of the bus (desktop_bus.py): a tray host that records the
# tray items registering with it, and a notification server that records what
# it is asked to show, both in $DESKTOP.
DESKTOP="$WORK/desktop"
desktop_bus() { /usr/bin/python3 "$E2E_DIR/desktop_bus.py" "$1" "$DESKTOP" "${@:2}"; }

start_desktop_bus() {
  mkdir -p "$DESKTOP"
  /usr/bin/python3 "$E2E_DIR/desktop_bus.py" serve "$DESKTOP" >"$WORK/desktop_bus.log" 2>&1 &
  wait_for '[[ -f "$DESKTOP/ready" ]]' 20 || fail "the tray host and notification server did not start"
}

wait_for_tray_item() {
  wait_for '[[ -s "$DESKTOP/items" ]]' "${1:-30}" || fail "no tray item registered with the tray host"
}

# The tray's exported menu, one item a line: number, type ("standard" or
# "separator"), label, enabled ("true"/"false"), toggle type ("checkmark" for a
# check item), toggle state (1 checked, 0 not, -1 no check) and shortcut
# ("Control+Alt+1"), separated by tabs.
tray_menu() { desktop_bus menu; }

# The menu's items as "label|enabled|toggle-state|shortcut", separators as "---".
tray_menu_summary() {
  tray_menu | awk -F '\t' '$2 == "separator" { print "---"; next } { print $3 "|" $4 "|" $6 "|" $7 }'
}

# Fails unless the tray's menu can be read, that is brivola's loop answers; $1 says when.
tray_answers() { tray_menu >/dev/null || fail "the tray did not answer: $1"; }

# Chooses the menu item labelled exactly $1, as a click in the host's menu does.
click_tray_item() { desktop_bus click "$1"; }

# Waits up to $2 seconds (default 30) for a notification whose body is exactly $1.
wait_for_notification() {
  local body=$1
  wait_for 'desktop_bus notified "$body"' "${2:-30}"
}

# The page as screen readers see it (page_tree.py): one node a line, "ROLE<TAB>NAME",
# with "<TAB>current=VALUE" for the node the page marks as current.
# The same of the application named $1 when one is named (brivola-webview).
page_tree() { /usr/bin/python3 "$E2E_DIR/page_tree.py" "$@"; }

# The name of the page's section the rail marks as the one shown ("Perfiles",
# "Diagnóstico", …), or nothing.
current_section() {
  page_tree 2>/dev/null | awk -F '\t' '$1 ~ /push button$/ && $3 == "current=page" { print $2; exit }'
}

# What screen readers see of the page, for messages.
page_state() { page_tree 2>/dev/null | grep -E 'current=|Casa|entry' | head -n 20; }

# Presses the key $1 (no click first) and waits for the section $2 to be the
# one shown; $3 says when.
section_follows() {
  local want=$2
  xdotool key --clearmodifiers "$1"
  wait_for '[[ "$(current_section)" == "$want" ]]' 10 ||
    fail "$1 $3 did not show $want:"$'\n'"$(page_state)"
}

# Presses the digit 1 (no click first) and waits up to $2 seconds (default
# 20) for it to apply the stored profile once more, as the network-setup
# program of copy_brivola_with_recording_tool records; $1 says when.
digit_applies() {
  local before
  before=$(grep -cx -- "-setdhcp Ethernet" "$WORK/networksetup.log" 2>/dev/null) || true
  xdotool key 1
  wait_for '(($(grep -cx -- "-setdhcp Ethernet" "$WORK/networksetup.log" 2>/dev/null) > before))' "${2:-20}" ||
    fail "the digit 1 $1 applied nothing"
}

# Whether the page lists the profile store_casa writes.
page_lists_casa() { page_tree 2>/dev/null | grep -q Casa; }

# The text in the profile editor's field "Nombre".
name_field() { page_tree 2>/dev/null | awk -F '\t' '$1 ~ /entry$/ && $2 == "Nombre" { sub(/^text=/, "", $3); print $3; exit }'; }

# The process $1 and all its descendants, one id a line.
process_tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}

# The ids of WebKit's processes (web, network) among brivola's descendants.
webkit_processes() {
  local pid
  for pid in $(process_tree "$BRIVOLA_PID"); do
    [[ $pid != "$BRIVOLA_PID" ]] && grep -q '^WebKit' "/proc/$pid/comm" 2>/dev/null && echo "$pid"
  done
  return 0
}

# The page's program of the running brivola, and WebKit's web process of it:
# ids, one a line (WebKit may run two web processes for a while).
page_program() { pgrep -P "$BRIVOLA_PID" -x brivola-webview || true; }
web_process() {
  local pid
  for pid in $(webkit_processes); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == WebKitWebProces ]] && echo "$pid"
  done
  return 0
}
