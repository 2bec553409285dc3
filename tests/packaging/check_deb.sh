#!/bin/sh
# Builds the Debian package from this build into a scratch folder and checks it: its
# name, its control fields, exactly the installed files with root ownership and plain
# modes, no trace of the build or source tree inside, the unpacked launcher starting
# the timer, and lintian without errors.
# Usage: check_deb.sh BUILD_FOLDER SOURCE_FOLDER VERSION
set -u
build=$1
source=$2
version=$3
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/bootstrap installs dpkg-dev and lintian)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# lintian and the packaging tools leave their own temporary files: keep them in here.
TMPDIR=$scratch
export TMPDIR
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
deb="$scratch/out/lamp-panels_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no $deb"; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = lamp-panels ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in unifont libc6 libpng16-16 libimagequant0 libstdc++6 libsdl2-2.0-0; do
  case ", $depends," in *", $needed"[\ ,]*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
dpkg-deb -f "$deb" Description | grep -q "countdown" || fail "no description"

# Every file, and nothing else: no mask file, no build helper, nothing from the build.
dpkg-deb -c "$deb" >"$scratch/contents"
awk '$6 !~ /\/$/ { print $6 }' "$scratch/contents" | sort >"$scratch/files"
sort >"$scratch/expected" <<'LIST'
./usr/bin/lamp-panel
./usr/bin/lamptool
./usr/bin/magconv
./usr/bin/morvisk
./usr/bin/zeltavin
./usr/lib/lamp-panels/lamp-room
./usr/lib/lamp-panels/lamppanel-window.so
./usr/share/applications/morvisk.desktop
./usr/share/applications/zeltavin.desktop
./usr/share/doc/lamp-panels/BEHAVIOUR.md
./usr/share/doc/lamp-panels/MAKING-A-PANEL.md
./usr/share/doc/lamp-panels/README.md
./usr/share/doc/lamp-panels/browser-zeltavin.png
./usr/share/doc/lamp-panels/changelog.gz
./usr/share/doc/lamp-panels/example-drawing.png
./usr/share/doc/lamp-panels/example-holes.png
./usr/share/doc/lamp-panels/copyright
./usr/share/doc/lamp-panels/morvisk-after.png
./usr/share/doc/lamp-panels/morvisk-before.png
./usr/share/doc/lamp-panels/morvisk-numbers.png
./usr/share/doc/lamp-panels/zeltavin-counting.png
./usr/share/doc/lamp-panels/zeltavin-external.png
./usr/share/doc/lamp-panels/zeltavin-last-minute.png
./usr/share/doc/lamp-panels/zeltavin-numbers.png
./usr/share/doc/lamp-panels/zeltavin-time-up.png
./usr/share/icons/hicolor/128x128/apps/morvisk.png
./usr/share/icons/hicolor/128x128/apps/zeltavin.png
./usr/share/icons/hicolor/256x256/apps/morvisk.png
./usr/share/icons/hicolor/256x256/apps/zeltavin.png
./usr/share/icons/hicolor/48x48/apps/morvisk.png
./usr/share/icons/hicolor/48x48/apps/zeltavin.png
./usr/share/lamp-panels/scenes/morvisk/morvisk.hsp
./usr/share/lamp-panels/scenes/morvisk/morvisk.mag
./usr/share/lamp-panels/scenes/zeltavin/zeltavin.hsp
./usr/share/lamp-panels/scenes/zeltavin/zeltavin.mag
./usr/share/man/man1/lamp-panel.1.gz
./usr/share/man/man1/lamptool.1.gz
./usr/share/man/man1/magconv.1.gz
./usr/share/man/man1/morvisk.1.gz
./usr/share/man/man1/zeltavin.1.gz
LIST
# The page's files, which the room's server serves, when the page was built beside.
if [ -e "$source/build/web/room/room_view.html" ]; then
  (cd "$source/build/web" && find . -type f ! -name '*.br' ! -name '*.gz' | sed 's|^\./|./usr/share/lamp-panels/web/|') >>"$scratch/expected"
  sort -o "$scratch/expected" "$scratch/expected"
fi
diff -u "$scratch/expected" "$scratch/files" || fail "the package's files differ from the list (- missing, + extra)"
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6 }
     $6 ~ /\/$/ && $1 != "drwxr-xr-x" { print "FAIL: folder mode " $1 " " $6 }
     $6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x" { print "FAIL: program mode " $1 " " $6 }
     $6 == "./usr/lib/lamp-panels/lamp-room" && $1 != "-rwxr-xr-x" { print "FAIL: program mode " $1 " " $6 }
     $6 !~ /\/$/ && $6 !~ /^\.\/usr\/bin\// && $6 != "./usr/lib/lamp-panels/lamp-room" && $1 != "-rw-r--r--" {
       print "FAIL: file mode " $1 " " $6 }' \
  "$scratch/contents" >"$scratch/modes"
[ -s "$scratch/modes" ] && { cat "$scratch/modes"; status=1; }

dpkg-deb -x "$deb" "$scratch/root"
for tree in "$build" "$source"; do
  found=$(grep -rlF "$tree" "$scratch/root")
  [ -z "$found" ] || fail "names $tree: $found"
done
# Every link of the installed documents leads to a file the package holds beside them.
doc="$scratch/root/usr/share/doc/lamp-panels"
for page in "$doc"/*.md; do
  for target in $(grep -o '](\([^)#]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v '://'); do
    [ -f "$doc/$target" ] || fail "the installed $(basename "$page") links to $target, which the package does not hold beside it"
  done
done
# The shipped scene is the one in the source tree.
cmp -s "$scratch/root/usr/share/lamp-panels/scenes/zeltavin/zeltavin.mag" "$source/assets/zeltavin.mag" ||
  fail "the packaged timer scene differs from assets/"

# Unpacked anywhere, the launcher finds its own scene and programs.
mkdir "$scratch/empty" "$scratch/data"
(cd "$scratch/empty" && env -i PATH=/usr/bin:/bin XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/none" \
  PC98_DISPLAY=headless PC98_CLOCK=virtual PC98_POWER=ac PC98_INPUT='wait:100 key:q' \
  "$scratch/root/usr/bin/lamp-panel" zeltavin >"$scratch/run.out" 2>&1) || fail "the unpacked launcher: $(cat "$scratch/run.out")"
[ -f "$scratch/data/lamp-panels/zeltavin/zeltavin.msk" ] || fail "the unpacked timer wrote no mask file"

# lintian: no errors. Its whole report is shown, so that warnings are seen.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1
grep -v '^running with root privileges' "$scratch/lintian"
grep -q '^E:' "$scratch/lintian" && fail "lintian reports errors"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, $(wc -l <"$scratch/files") files"
exit $status
