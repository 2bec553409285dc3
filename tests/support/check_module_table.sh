#!/usr/bin/env bash
# Fails when a module's source includes a project header that the module table of
# docs/ARCHITECTURE.md does not allow it: every include of a project header from a module
# folder, quoted or in angle brackets, must match that folder's pattern below. The project
# root is on every module's include path, so without this check nothing but review would
# stop zeltavin/ from including magload/. A top-level folder holding sources that has no
# row here is refused, so that a new module cannot go unchecked.
# Usage: check_module_table.sh ROOT
set -u
root=$1
cd "$root" || exit 2

# The platform's public headers: the engine's whole view of the machine. machine.h is
# for tools and tests only.
public="platform/($(cd platform/include/platform && ls *.h | grep -vx machine.h | sed 's/\.h$//' | paste -sd'|'))\\.h"

# The programs, from the build's list (programs.cmake): each folder has the same row.
program_names=($(sed -nE 's/^lamppanel_program\(([A-Za-z0-9_]+) .*/\1/p' programs.cmake))
program_folders=$(printf '%s/|' "${program_names[@]}")

# folder : the includes its sources may name (an extended regular expression). programs/
# is the build's generated list of programs and their lamp catalogues.
rules=(
  "common:common/"
  "file_safety:file_safety/"
  "platform:(platform/|common/|file_safety/|[^/]+$)"
  "magload:(magload/|common/|$public$)"
  "lcdisp:(lcdisp/|magload/magload\\.h$|common/|$public$)"
  "tools:(tools/|common/|magload/|lcdisp/|${program_folders}programs/|platform/[^/]+$)"
  "launcher:(launcher/|file_safety/|common/|programs/program_list\\.h$)"
  "room:(room/|common/|file_safety/|programs/program_list\\.h$)"
  "studio:(studio/|common/|magload/|lcdisp/|programs/|platform/[^/]+$)"
)
for program in "${program_names[@]}"; do
  rules+=("$program:($program/|lcdisp/|common/|$public$)")
done
# Tests, benchmarks and fuzz targets may not reach into the platform's private sources,
# but for the platform's own.
checked_apart=(tests bench fuzz)
private='^platform/(machine|frame|files|sdl|headless|web)/'
own_of_platform='^(tests/platform|fuzz/input_script|bench/platform)/'

sources() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) -print0 2>/dev/null
}

# "FILE:LINE:PATH" for every include of a project header under the folders given: every
# quoted include, and an include in angle brackets whose first folder is one of the
# project's (<magload/magload.h>; <vector> and <sys/stat.h> are the system's).
project_includes() {
  sources "$@" |
    xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' |
    sed -nE 's/^([^:]+:[0-9]+):[^"<]*"([^"]*)".*/\1:"\2/p; s/^([^:]+:[0-9]+):[^"<]*<([^>]*)>.*/\1:<\2/p' |
    while IFS= read -r hit; do
      where=${hit%:*} path=${hit##*:}
      if [[ $path == \"* ]]; then
        echo "$where:${path#\"}"
      elif [[ $path == \<*/* ]]; then
        path=${path#<}
        [ -d "${path%%/*}" ] && echo "$where:$path"
      fi
    done
}

status=0
declare -A allowed_in
for rule in "${rules[@]}"; do
  allowed_in[${rule%%:*}]=${rule#*:}
done
listed=("${checked_apart[@]}" "${!allowed_in[@]}")
# A top-level folder with no row: refused when it holds sources, unless it is a build tree
# (CMake's cache in it), whose generated sources are not ours.
build_trees=" $(find . -mindepth 2 -maxdepth 4 -name CMakeCache.txt | cut -d/ -f2 | sort -u | paste -sd' ') "
unlisted=()
for folder in */; do
  folder=${folder%/}
  [[ " ${listed[*]} " == *" $folder "* || $build_trees == *" $folder "* ]] || unlisted+=("$folder")
done
if [ ${#unlisted[@]} -gt 0 ]; then
  while IFS= read -r first; do
    echo "${first%%/*}/ holds sources but has no row in the module table: $first"
    status=1
  done < <(sources "${unlisted[@]}" | tr '\0' '\n' | sort | awk -F/ '!seen[$1]++')
fi
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  folder=${hit%%/*}
  path=${hit##*:}
  if [ -n "${allowed_in[$folder]+set}" ]; then
    if ! [[ $path =~ ^${allowed_in[$folder]} ]]; then
      echo "$folder/ may not include \"$path\": ${hit%:*}"
      status=1
    fi
  elif [[ $path =~ $private ]] && ! [[ $hit =~ $own_of_platform ]]; then
    echo "only the platform's own tests may include \"$path\": ${hit%:*}"
    status=1
  fi
done < <(project_includes "${listed[@]}")

[ $status -eq 0 ] && echo "module includes: as the table allows"
exit $status
