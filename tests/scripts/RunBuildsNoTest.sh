#!/usr/bin/env bash
# What scripts/run builds, the target program_folder, holds no test, test program, benchmark or
# fuzz target: a first run compiles the programs, the tools that make their program folder and
# nothing else.
#   RunBuildsNoTest.sh <build folder>
set -uo pipefail
build=$1
commands=$(ninja -C "$build" -t commands program_folder) ||
  { echo "FAIL: ninja cannot list the commands of program_folder"; exit 1; }
# The paths each command reads or writes, one a line, below the build and source folders: a
# compiled test file, a test binary, a test program or a benchmark shows as such a path, wherever
# the checkout sits (a checkout in a folder called tests too).
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)
paths=$(printf '%s\n' "$commands" | tr ' ' '\n' | grep / | sed -e "s#$build/##g" -e "s#$source/##g")
strays=$(printf '%s\n' "$paths" |
  grep -E "(^|/)(tests|bench|fuzz|test-programs)/|(^|/)CMakeFiles/[^/]*(_tests|_test|bench_[^/]*|fuzz_[^/]*)\.dir/" | sort -u)
if [ -n "$strays" ]; then
  echo "FAIL: program_folder builds what only the tests or the benchmarks need:"
  printf '%s\n' "$strays" | head -20
  exit 1
fi
for program in Dravona Supervisor Tessaly Leafshow; do
  grep -qx "dist/$program" <<< "$paths" || { echo "FAIL: program_folder does not build dist/$program"; exit 1; }
done
echo "program_folder builds no test ($(printf '%s\n' "$commands" | wc -l) commands)"
