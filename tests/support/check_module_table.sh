#!/usr/bin/env bash
# Fails when a module's source includes a project header that the module table of
# docs/ARCHITECTURE.md does not allow it: every quoted include of a module folder must
# match that folder's pattern below. The project root is on every module's include path,
# so without this check nothing but review would stop zeltavin/ from including magload/.
# Usage: check_module_table.sh ROOT
set -u
root=$1
cd "$root" || exit 2

# The platform's public headers: the engine's whole view of the machine. machine.h is
# for tools and tests only.
public="platform/($(cd platform/include/platform && ls *.h | grep -vx machine.h | sed 's/\.h$//' | paste -sd'|'))\\.h"

# folder : the includes its sources may name (an extended regular expression)
rules=(
  "common:common/"
  "file_safety:file_safety/"
  "platform:(platform/|common/|file_safety/|[^/]+$)"
  "magload:(magload/|common/|$public$)"
  "lcdisp:(lcdisp/|magload/magload\\.h$|common/|$public$)"
  "zeltavin:(zeltavin/|lcdisp/|common/|$public$)"
  "morvisk:(morvisk/|lcdisp/|common/|$public$)"
  "tools:(tools/|common/|magload/|lcdisp/|zeltavin/|morvisk/|platform/[^/]+$)"
  "launcher:(launcher/|file_safety/|common/)"
  "studio:(studio/|common/|magload/|lcdisp/|zeltavin/lamp_catalogue\\.h$|morvisk/lamp_catalogue\\.h$|platform/[^/]+$)"
)
# Tests, benchmarks and fuzz targets may not reach into the platform's private sources,
# but for the platform's own.
private='^platform/(src|sdl|headless|web)/'
own_of_platform='^(tests/platform|fuzz/input_script|bench/platform)/'

# "FILE:LINE:PATH" for every quoted include under the folders given.
quoted_includes() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 2>/dev/null |
    xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
    sed -E 's/^([^:]+:[0-9]+):[^"]*"([^"]*)".*/\1:\2/'
}

status=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  allowed=${rule#*:}
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    path=${hit##*:}
    if ! [[ $path =~ ^$allowed ]]; then
      echo "$folder/ may not include \"$path\": ${hit%:*}"
      status=1
    fi
  done < <(quoted_includes "$folder")
done
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  path=${hit##*:}
  if [[ $path =~ $private ]] && ! [[ $hit =~ $own_of_platform ]]; then
    echo "only the platform's own tests may include \"$path\": ${hit%:*}"
    status=1
  fi
done < <(quoted_includes tests bench fuzz)

[ $status -eq 0 ] && echo "module includes: as the table allows"
exit $status
