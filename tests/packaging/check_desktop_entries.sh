#!/bin/sh
# The desktop entries validate, start the launcher with their own panel in every action,
# and name an icon the build makes. Usage: check_desktop_entries.sh DESKTOP_FOLDER ICON_FOLDER
set -u
entries=$1
icons=$2
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "SKIP: desktop-file-validate is not installed (scripts/bootstrap installs desktop-file-utils)"
  exit 77
fi
status=0
for entry in "$entries"/*.desktop; do
  name=$(basename "$entry" .desktop)
  output=$(desktop-file-validate "$entry" 2>&1)
  [ -z "$output" ] || { echo "$entry: $output"; status=1; }
  grep -qx "Exec=lamp-panel $name" "$entry" || { echo "$entry: does not start 'lamp-panel $name'"; status=1; }
  grep -qx "Icon=$name" "$entry" || { echo "$entry: icon is not '$name'"; status=1; }
  # Every action starts the same panel, with platform settings or options of its own.
  grep '^Exec=' "$entry" | grep -Evx "Exec=(env( PC98_[A-Z]+=[^ ]+)+ )?lamp-panel $name( .+)?" |
    while read -r line; do echo "$entry: an action does not start '$name': $line"; done | grep . && status=1
  for size in 48 128 256; do
    [ -s "$icons/${size}x$size/$name.png" ] || { echo "$entry: no ${size}px icon"; status=1; }
  done
done
exit $status
