#!/usr/bin/env bash
# The module table check catches what the table forbids and passes what it allows: each
# case plants one include in a small tree of its own and runs the check on it.
# Usage: module_table_check_test.sh CHECK_SCRIPT SOURCE_ROOT
set -u
check=$1
source_root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file : the include planted in it : pass or fail
cases=(
  "zeltavin/planted.cpp:magload/magload.h:fail"
  "morvisk/planted.cpp:platform/machine.h:fail"
  "morvisk/planted.h:zeltavin/panel.h:fail"
  "lcdisp/planted.cpp:magload/mag_file.h:fail"
  "lcdisp/planted.cpp:zeltavin/panel.h:fail"
  "magload/planted.cpp:lcdisp/lcdisp.h:fail"
  "platform/src/planted.cpp:lcdisp/lcdisp.h:fail"
  "common/src/planted.cpp:platform/graphics.h:fail"
  "launcher/planted.cpp:platform/files.h:fail"
  "launcher/planted.cpp:lcdisp/scene_files.h:fail"
  "tools/lamptool/planted.cpp:platform/src/machine_state.h:fail"
  "tests/zeltavin/planted.cpp:platform/sdl/window_backend.h:fail"
  "zeltavin/planted.cpp:lcdisp/lcdisp.h:pass"
  "lcdisp/planted.cpp:magload/magload.h:pass"
  "tools/lamptool/planted.cpp:platform/machine.h:pass"
  "tests/platform/planted.cpp:platform/src/machine_state.h:pass"
  "launcher/planted.cpp:common/joined.h:pass"
  "morvisk/planted.cpp:common/joined.h:pass"
)
failures=0
for entry in "${cases[@]}"; do
  IFS=: read -r file include want <<<"$entry"
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/platform/include/platform" "$tree/$(dirname "$file")"
  cp "$source_root"/platform/include/platform/*.h "$tree/platform/include/platform/"
  printf '#include "%s"\n' "$include" >"$tree/$file"
  output=$("$check" "$tree" 2>&1)
  status=$?
  if [ "$want" = fail ] && { [ $status -eq 0 ] || ! grep -qF "\"$include\": $file:1" <<<"$output"; }; then
    echo "not caught: $file including \"$include\" (status $status): $output"
    failures=$((failures + 1))
  elif [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "refused though allowed: $file including \"$include\": $output"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "module table check: ${#cases[@]} cases as expected"
[ $failures -eq 0 ]
