#!/usr/bin/env bash
# Every example of the manual pages and the README, and the worked example of
# docs/MAKING-A-PANEL.md, runs as written: each is taken from its file, so a changed
# example is what runs. Manual-page examples run in an empty folder
# against an installation of the build (/usr/ in them meaning that installation);
# README examples run from the top of a tree laid out as the source tree (assets/ and
# build/release/ as they are). An example passes when its commands end with status 0 and
# every snapshot it names was written. A README block of build, installation or browser
# commands (make, sudo, cmake, scripts/bootstrap, a page address) is left to the build,
# the package and the browser tests, and listed as such.
# Usage: check_examples.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1; then
  echo "cmake --install failed:"; cat "$work/install.log"; exit 1
fi

# The examples of a manual page as shell text, one file each: the .EX ... .EE blocks of
# its EXAMPLES section with the roff escapes undone.
manual_examples() {  # PAGE OUTPUT_PREFIX
  awk -v out="$2" '
    /^\.SH / { in_examples = ($0 == ".SH EXAMPLES") }
    in_examples && /^\.EX$/ { n++; file = out "-" n ".sh"; printf "" > file; next }
    in_examples && /^\.EE$/ { close(file); file = ""; next }
    file != "" { print >> file }' "$1"
  for file in "$2"-*.sh; do
    [ -e "$file" ] || continue
    sed -i -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' "$file"
  done
}

# The fenced blocks of a Markdown file, one file each.
markdown_examples() {  # FILE OUTPUT_PREFIX
  awk -v out="$2" '
    /^```/ { if (file == "") { n++; file = out "-" n ".sh"; printf "" > file } else { close(file); file = "" }; next }
    file != "" { print >> file }' "$1"
}

# The environment of every run: headless, on the virtual clock, on mains power, a home
# of its own, and for an example that gives no input script one that ends either program.
run_env=(
  env -i PATH="$work/usr/bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8
  XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$work/usr/share"
  PC98_DISPLAY=headless PC98_CLOCK=virtual PC98_POWER=ac PC98_POWEROFF=log
  PC98_INPUT="wait:100 key:a wait:3000 key:b wait:100 key:q"
)

failures=0
ran=0
# Runs the example FILE in FOLDER and checks it.
check_example() {  # NAME FILE FOLDER
  local name=$1 file=$2 folder=$3 output status snap
  output=$(cd "$folder" && timeout 60 "${run_env[@]}" bash -e "$file" 2>&1)
  status=$?
  ran=$((ran + 1))
  if [ $status -ne 0 ]; then
    echo "FAIL: $name (status $status):"; sed 's/^/    /' "$file"; echo "  said:"; echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
    return
  fi
  for snap in $(grep -o 'snap:[^ '"'"'"]*' "$file" | cut -d: -f2-); do
    if [ -z "$(find "$folder" -name "$(basename "$snap")" -type f)" ]; then
      echo "FAIL: $name: no snapshot $snap written"; failures=$((failures + 1))
    fi
  done
  echo "ok: $name"
}

mkdir -p "$work/home" "$work/examples"
for page in "$source"/packaging/man/*.1; do
  base=$(basename "$page" .1)
  manual_examples "$page" "$work/examples/$base"
  for file in "$work/examples/$base"-*.sh; do
    [ -e "$file" ] || { echo "FAIL: $base.1 has no example"; failures=$((failures + 1)); continue; }
    sed -i "s|/usr/|$work/usr/|g" "$file"
    folder="$work/run/$(basename "$file" .sh)"
    mkdir -p "$folder"
    check_example "man $base, example $(basename "$file" .sh | sed 's/.*-//')" "$file" "$folder"
  done
done

markdown_examples "$source/README.md" "$work/examples/README"
for file in "$work/examples/README"-*.sh; do
  [ -e "$file" ] || continue
  name="README, block $(basename "$file" .sh | sed 's/.*-//')"
  first=$(grep -m1 -v '^[[:space:]]*$' "$file")
  case $first in
    make\ *|sudo\ *|cmake\ *|scripts/bootstrap*|index.html*)
      echo "left to the build, package and browser tests: $name ($first)"; continue ;;
  esac
  folder="$work/run/$(basename "$file" .sh)"
  mkdir -p "$folder/build"
  ln -s "$source/assets" "$folder/assets"
  ln -s "$build" "$folder/build/release"
  check_example "$name" "$file" "$folder"
done

# The worked example of docs/MAKING-A-PANEL.md: its ```sh blocks in order, in one folder,
# against the installation, as a person follows it.
awk '/^```sh$/ { on = 1; next } /^```/ { on = 0; next } on { print }' \
  "$source/docs/MAKING-A-PANEL.md" >"$work/examples/making-a-panel.sh"
sed -i "s|/usr/|$work/usr/|g" "$work/examples/making-a-panel.sh"
mkdir -p "$work/run/making-a-panel"
check_example "MAKING-A-PANEL.md, the worked example" "$work/examples/making-a-panel.sh" "$work/run/making-a-panel"

# The same from a build tree, with the tools, the program and the drawing where the
# document says a build tree has them.
awk '/^```sh$/ { on = 1; next } /^```/ { on = 0; next } on { print }' \
  "$source/docs/MAKING-A-PANEL.md" >"$work/examples/making-a-panel-build-tree.sh"
sed -i -e "s|/usr/share/doc/lamp-panels/|$source/docs/|g" \
  -e "s|^magconv |$build/tools/magconv/magconv |" -e "s|^lamptool |$build/tools/lamptool/lamptool |" \
  -e "s|^morvisk\$|$build/morvisk/morvisk|" "$work/examples/making-a-panel-build-tree.sh"
if grep -Eq '(^|[|] *)(magconv|lamptool|morvisk)( |$)|/usr/share/doc/' "$work/examples/making-a-panel-build-tree.sh"; then
  echo "FAIL: MAKING-A-PANEL.md from a build tree: a command the substitution missed:"
  grep -En '(^|[|] *)(magconv|lamptool|morvisk)( |$)|/usr/share/doc/' "$work/examples/making-a-panel-build-tree.sh"
  failures=$((failures + 1))
fi
mkdir -p "$work/run/making-a-panel-build-tree"
check_example "MAKING-A-PANEL.md, the worked example from a build tree" \
  "$work/examples/making-a-panel-build-tree.sh" "$work/run/making-a-panel-build-tree"

echo "$ran examples run, $failures failed"
[ $failures -eq 0 ] && [ $ran -gt 0 ]
