#!/bin/sh
# Each test suite lives in one test executable, so that a suite's name says where its
# tests are. Lists every executable's suites and names those found in more than one.
# Usage: suites_have_one_home.sh EXECUTABLE...
set -u
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
for program in "$@"; do
  if ! "$program" --gtest_list_tests >"$listing.one" 2>&1; then
    echo "FAIL: $program --gtest_list_tests"; cat "$listing.one"; rm -f "$listing.one"; exit 1
  fi
  # Suite lines start in the first column: "Prefix/Suite." or "Suite.  # TypeParam".
  sed -n 's/^\([^ ][^ ]*\)\..*/\1/p' "$listing.one" | sed 's|.*/||' | sort -u | sed "s|\$| $(basename "$program")|" >>"$listing"
  rm -f "$listing.one"
done
duplicates=$(awk '{ homes[$1] = homes[$1] " " $2; count[$1]++ } END { for (s in count) if (count[s] > 1) print s ":" homes[s] }' "$listing")
if [ -n "$duplicates" ]; then
  echo "FAIL: test suites in more than one executable:"
  echo "$duplicates"
  exit 1
fi
echo "$(wc -l <"$listing") suites, each in one executable"
