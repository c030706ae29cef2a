#!/usr/bin/env bash
# What keeps scripts/run's first build cheap holds for every compile of its target program_folder:
# the libraries, programs and tools carry line tables only (-g1), not full debug information, and,
# with precompiled headers on, the programs and their libraries read the Qt headers precompiled
# once (qt_headers) instead of parsing them in every batch.
#   RunBuildStaysCheap.sh <build folder> <ON|OFF: DRAVONA_PCH>
set -uo pipefail
build=$1
pch=$2
compiles=$(ninja -C "$build" -t commands program_folder | grep -E ' -c [^ ]+$') ||
  { echo "FAIL: ninja lists no compile of program_folder"; exit 1; }
status=0
# The debug level is the last -g option on the command line.
full=$(printf '%s\n' "$compiles" | while read -r line; do
  level=$(grep -oE ' -g[a-z0-9]*( |$)' <<< "$line" | tail -1 | tr -d ' ')
  [ -n "$level" ] && [ "$level" != -g1 ] && [ "$level" != -g0 ] && grep -oE ' -o [^ ]+' <<< "$line"
done)
if [ -n "$full" ]; then
  echo "FAIL: these objects are compiled with full debug information instead of line tables (-g1):"
  printf '%s\n' "$full" | head -10
  status=1
fi
if [ "$pch" = ON ]; then
  unshared=$(printf '%s\n' "$compiles" |
    grep -E ' -o CMakeFiles/(Dravona|Supervisor|Tessaly|Leafshow)(_logic)?\.dir/' |
    grep -v 'qt_headers\.dir/cmake_pch\.hxx' | grep -oE ' -o [^ ]+')
  if [ -n "$unshared" ]; then
    echo "FAIL: these objects of the programs parse the Qt headers instead of the precompiled ones:"
    printf '%s\n' "$unshared" | head -10
    status=1
  fi
fi
[ $status -eq 0 ] && echo "program_folder compiles $(printf '%s\n' "$compiles" | wc -l) objects with line tables only" \
  "and the programs with the precompiled Qt headers (DRAVONA_PCH=$pch)"
exit $status
