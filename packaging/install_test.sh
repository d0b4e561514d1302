#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR gives a desktop application whose
# privileged path is safe on a shared computer: the polkit action names the
# installed executable, the launcher entry starts it, its icons are there, and
# nothing installed can be changed by anyone but its owner, whatever the
# installer's umask. The prefixes include one that the action's XML and the
# entry's Exec key must escape.
#
# Usage: install_test.sh BUILD_DIR LAUNCHER   (LAUNCHER: ON when the window
# application, and so the entry and the icons, is built)
set -euo pipefail
build=$(cd "$1" && pwd)
launcher=$2
actions_dir=$(sed -n 's/^BRIVOLA_POLKIT_ACTIONS_DIR:PATH=//p' "$build/CMakeCache.txt")
app_id=com.quendaro.brivola
dtd=/usr/share/polkit-1/policyconfig-1.dtd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

failed() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# The value of one annotation of the action, read by an XML parser.
annotation() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for action in root.iter("action"):
    if action.get("id") == "com.quendaro.brivola.apply":
        for note in action.iter("annotate"):
            if note.get("key") == sys.argv[2]:
                print(note.text)
PY
}

# The program the entry's Exec key starts, unescaped as GLib's launcher does.
exec_program() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
import gi
gi.require_version("GLib", "2.0")
from gi.repository import GLib
entry = GLib.KeyFile()
entry.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
command = entry.get_string("Desktop Entry", "Exec")
if "%" in command.replace("%%", ""):
    sys.exit("a field code in Exec: " + command)
print(GLib.shell_parse_argv(command.replace("%%", "%"))[1][0])
PY
}

# The icon as 32 x 32 RGBA bytes, shrunk by taking one pixel of each square.
icon_digest() { convert "$1" -sample 32x32 rgba:- | sha256sum | cut -d' ' -f1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }

check_policy() {
  local policy=$root$actions_dir/$app_id.apply.policy
  [[ -f "$policy" ]] || { failed "no polkit action at $actions_dir"; return; }
  xmllint --noout "$policy" || failed "the polkit action is not well-formed XML"
  if [[ -f "$dtd" ]]; then
    xmllint --noout --dtdvalid "$dtd" "$policy" || failed "the polkit action breaks polkit's DTD"
  fi
  local exec_path
  exec_path=$(annotation "$policy" org.freedesktop.policykit.exec.path)
  [[ "$exec_path" == "$prefix/libexec/brivola/brivola" ]] ||
    failed "exec.path is '$exec_path', not the installed executable"
  [[ -f "$root$exec_path" && ! -L "$root$exec_path" && -x "$root$exec_path" ]] ||
    failed "exec.path does not name an executable file (not a link)"
  [[ "$(annotation "$policy" org.freedesktop.policykit.exec.argv1)" == --apply ]] ||
    failed "the action is not limited to the apply mode"
  grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy" ||
    failed "an approval at the seat is not kept for the applies that follow"
  grep -q '<message>Brivola necesita permisos de administrador' "$policy" ||
    failed "the message does not name Brivola in Spanish"
}

check_launcher() {
  local entry=$root$prefix/share/applications/$app_id.desktop
  [[ -f "$entry" ]] || { failed "no launcher entry"; return; }
  desktop-file-validate "$entry" || failed "desktop-file-validate refuses the launcher entry"
  grep -qx 'Name=Brivola' "$entry" || failed "the entry is not named Brivola"
  grep -qx "Icon=$app_id" "$entry" || failed "the entry's icon is not $app_id"
  grep -qx 'Categories=Network;Settings;' "$entry" || failed "the entry's categories"
  local program
  program=$(exec_program "$entry") || { failed "the entry's Exec cannot be read"; return; }
  [[ "$program" == "$prefix/bin/brivola" ]] || failed "the entry starts '$program'"
  [[ "$(readlink -f "$root$program")" == "$(readlink -f "$root$prefix/libexec/brivola/brivola")" ]] ||
    failed "$program does not lead to the installed executable"

  local icons=$root$prefix/share/icons/hicolor size file
  for size in 32 128 256; do
    file=$icons/${size}x$size/apps/$app_id.png
    [[ -f "$file" ]] || { failed "no $size px icon"; continue; }
    [[ "$(identify -format '%w %h %[channels]' "$file")" == "$size $size srgba" ]] ||
      failed "the $size px icon is $(identify -format '%w x %h, %[channels]' "$file")"
    [[ "$(icon_digest "$file")" == "$(icon_digest "$icons/32x32/apps/$app_id.png")" ]] ||
      failed "the $size px icon is not the 32 px one enlarged"
  done
  # The window icon's own pixels: transparent corner, blue square, white arrow.
  file=$icons/32x32/apps/$app_id.png
  [[ "$(pixel "$file" 0,0)" == "srgba(0,0,0,0)" ]] || failed "the icon's corner is not transparent"
  [[ "$(pixel "$file" 16,2)" == "srgba(37,99,235,1)" ]] || failed "the icon is not #2563eb"
  [[ "$(pixel "$file" 23,8)" == "srgba(255,255,255,1)" ]] || failed "the icon's arrow is missing"
}

check_modes() {
  local loose
  loose=$(find "$root" -mindepth 1 ! -type l -perm /022)
  [[ -z "$loose" ]] || failed "writable by group or others: $loose"
  loose=$(find "$root" -mindepth 1 -type d ! -perm -0555)
  [[ -z "$loose" ]] || failed "folders not open to everyone: $loose"
  loose=$(find "$root" -mindepth 1 -type f ! -perm -0444)
  [[ -z "$loose" ]] || failed "files not readable by everyone: $loose"
  if [[ $(id -u) -eq 0 ]]; then
    loose=$(find "$root" -mindepth 1 ! -user root -o -mindepth 1 ! -group root)
    [[ -z "$loose" ]] || failed "not root's: $loose"
  fi
}

# The install manifest lists everything the install put in, so that it can be
# taken away again.
check_manifest() {
  local manifest=$build/install_manifest.txt
  local missing
  missing=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort | comm -23 - <(sort "$manifest"))
  [[ -z "$missing" ]] || failed "installed but not in the install manifest: $missing"
}

# umask | prefix
cases=(
  "000|/usr"
  "077|/usr"
  "022|/opt/Brivola & Co 100% \$HOME 'x'"
)
for entry in "${cases[@]}"; do
  umask_value=${entry%%|*}
  prefix=${entry#*|}
  case="umask $umask_value, prefix $prefix"
  root=$work/root-$umask_value
  if ! (umask "$umask_value" && DESTDIR=$root cmake --install "$build" --prefix "$prefix") \
    >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    failed "cmake --install failed"
    continue
  fi
  check_policy
  [[ "$launcher" == ON ]] && check_launcher
  check_modes
  check_manifest
done

((failures == 0)) || exit 1
echo "install test passed"
