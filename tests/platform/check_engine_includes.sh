#!/usr/bin/env bash
# Fails when an engine or program source includes SDL or an operating-system header, or
# reaches past the platform's public headers (platform/include/platform/) by a path. The
# public machine.h (the tools' and tests' view of the machine) is not for them either.
set -u
root=$1
sources=("$root"/lcdisp/*.{h,cpp} "$root"/magload/*.{h,cpp} "$root"/zeltavin/*.{h,cpp} "$root"/morvisk/*.{h,cpp})
status=0
hits=$(grep -nE '#include *[<"](SDL|SDL2/|unistd|sys/|windows|pthread|termios|dirent|fcntl|dlfcn|spawn|poll)' \
  "${sources[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "engine code includes platform-specific headers:"
  echo "$hits"
  status=1
fi
public=$(cd "$root/platform/include" && ls platform/*.h | grep -vx 'platform/machine.h' | paste -sd'|')
hits=$(grep -nE '#include *[<"][^>"]*platform/' "${sources[@]}" 2>/dev/null |
  grep -vE "#include *\"($public)\"")
if [ -n "$hits" ]; then
  echo "engine code includes platform headers that are not its own:"
  echo "$hits"
  status=1
fi
[ $status -eq 0 ] && echo "engine includes: clean"
exit $status
