#!/bin/sh
# The manual pages render without a single warning from groff or man, and each has
# the sections a reader looks for. Usage: check_manual_pages.sh MAN_SOURCE_FOLDER
set -u
folder=$1
for tool in groff man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/bootstrap installs groff-base and man-db)"
    exit 77
  fi
done
status=0
for page in "$folder"/*.1; do
  warnings=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: groff: $warnings"; status=1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: man: $warnings"; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "$page: no $section section"; status=1; }
  done
done
exit $status
