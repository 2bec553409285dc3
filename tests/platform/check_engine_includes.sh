#!/usr/bin/env bash
# Fails when an engine or program source includes SDL or an operating-system header.
set -u
root=$1
hits=$(grep -nE '#include *[<"](SDL|SDL2/|unistd|sys/|windows|pthread|termios|dirent|fcntl|dlfcn|spawn|poll)' \
  "$root"/lcdisp/*.{h,cpp} "$root"/magload/*.{h,cpp} "$root"/zeltavin/*.{h,cpp} "$root"/morvisk/*.{h,cpp} 2>/dev/null)
if [ -n "$hits" ]; then
  echo "engine code includes platform-specific headers:"
  echo "$hits"
  exit 1
fi
echo "engine includes: clean"
