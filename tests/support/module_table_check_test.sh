#!/usr/bin/env bash
# The module table check catches what the table forbids and passes what it allows: each
# case plants one include in a small tree of its own and runs the check on it.
# Usage: module_table_check_test.sh CHECK_SCRIPT SOURCE_ROOT
set -u
check=$1
source_root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file : the include line planted in it, as written : pass, fail (the include is refused)
# or unlisted (the file's top-level folder has no row in the table)
cases=(
  'zeltavin/planted.cpp:"magload/magload.h":fail'
  'zeltavin/planted.cpp:<magload/magload.h>:fail'
  'zeltavin/planted.inc:"magload/magload.h":fail'
  'morvisk/planted.cpp:"platform/machine.h":fail'
  'morvisk/planted.h:"zeltavin/panel.h":fail'
  'lcdisp/planted.cpp:"magload/mag_file.h":fail'
  'lcdisp/planted.cpp:"zeltavin/panel.h":fail'
  'magload/planted.cpp:"lcdisp/lcdisp.h":fail'
  'platform/machine/planted.cpp:"lcdisp/lcdisp.h":fail'
  'platform/frame/planted.cpp:"lcdisp/lcdisp.h":fail'
  'common/src/planted.cpp:"platform/graphics.h":fail'
  'launcher/planted.cpp:"platform/files.h":fail'
  'launcher/planted.cpp:"lcdisp/scene_files.h":fail'
  'room/planted.cpp:"platform/graphics.h":fail'
  'room/planted.cpp:"zeltavin/panel.h":fail'
  'tools/lamptool/planted.cpp:"platform/src/machine_state.h":fail'
  'tests/zeltavin/planted.cpp:"platform/sdl/window_backend.h":fail'
  'tests/zeltavin/planted.cpp:<platform/sdl/window_backend.h>:fail'
  'tools/magconv/planted.cpp:"platform/machine/machine_state.h":fail'
  'bench/magload/planted.cpp:"platform/frame/frame_pipeline.h":fail'
  'talkclock/planted.cpp:"lcdisp/lcdisp.h":unlisted'
  'talkclock/src/planted.inc:<vector>:unlisted'
  'zeltavin/planted.cpp:"lcdisp/lcdisp.h":pass'
  'zeltavin/planted.cpp:<lcdisp/lcdisp.h>:pass'
  'zeltavin/planted.cpp:<sys/stat.h>:pass'
  'zeltavin/planted.cpp:<vector>:pass'
  'lcdisp/planted.cpp:"magload/magload.h":pass'
  'tools/lamptool/planted.cpp:"platform/machine.h":pass'
  'tests/platform/planted.cpp:"platform/machine/machine_state.h":pass'
  'bench/platform/planted.cpp:"platform/frame/frame_pipeline.h":pass'
  'launcher/planted.cpp:"common/joined.h":pass'
  'room/planted.cpp:"common/room_link.h":pass'
  'morvisk/planted.cpp:<common/joined.h>:pass'
  'tests/zeltavin/planted.cpp:<gtest/gtest.h>:pass'
  'build/release/generated.cpp:"magload/magload.h":pass'
  'beacon/planted.cpp:"lcdisp/lcdisp.h":pass'
  'beacon/planted.cpp:"magload/magload.h":fail'
  'tools/lamptool/planted.cpp:"beacon/lamp_catalogue.h":pass'
  'studio/planted.cpp:"programs/program_catalogues.h":pass'
  'launcher/planted.cpp:"programs/program_list.h":pass'
  'launcher/planted.cpp:"programs/program_catalogues.h":fail'
)
# Each case's tree: the project's top-level folders, the platform's public headers and a
# build tree beside them, the list of programs with a third one (beacon) on it, and the
# one planted file.
base="$work/base"
(cd "$source_root" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' -exec mkdir -p "$base/{}" \;)
mkdir -p "$base/beacon"
{ cat "$source_root/programs.cmake"; echo 'lamppanel_program(beacon TITLE "beacon" SHORT beacon)'; } >"$base/programs.cmake"
mkdir -p "$base/platform/include/platform" "$base/build/release"
cp "$source_root"/platform/include/platform/*.h "$base/platform/include/platform/"
: >"$base/build/release/CMakeCache.txt"
tree="$work/tree"
failures=0
for entry in "${cases[@]}"; do
  IFS=: read -r file include want <<<"$entry"
  path=${include:1:${#include}-2}
  folder=${file%%/*}
  rm -rf "$tree"
  cp -a "$base" "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include %s\n' "$include" >"$tree/$file"
  output=$("$check" "$tree" 2>&1)
  status=$?
  case $want in
    fail) expected="\"$path\": $file:1" ;;
    unlisted) expected="$folder/ holds sources but has no row in the module table: $file" ;;
    *) expected="" ;;
  esac
  if [ "$want" != pass ] && { [ $status -eq 0 ] || ! grep -qF "$expected" <<<"$output"; }; then
    echo "not caught: $file including $include (status $status): $output"
    failures=$((failures + 1))
  elif [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "refused though allowed: $file including $include: $output"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "module table check: ${#cases[@]} cases as expected"
[ $failures -eq 0 ]
