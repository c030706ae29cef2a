#!/usr/bin/env bash
# The first command a new user runs says what it does and what it needs:
# - scripts/configure says before CMake runs what it configures, and afterwards that it is done;
# - scripts/run without a graphical display stops at once with one line that names the way out
#   (xvfb-run), before any set-up or build;
# - the README says that a display is needed and how to use a virtual one.
#   ScriptsSayWhatTheyDo.sh <source folder>
set -uo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# configure, with a stand-in for CMake that tells when it ran.
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<'EOF'
#!/bin/sh
echo "cmake ran" >&2
echo "cmake's own lines"
EOF
chmod +x "$work/bin/cmake"
output=$(cd "$top" && PATH="$work/bin:$PATH" bash scripts/configure "$work/build" OFF 2>&1)
expected="configure: configuring $work/build with CMake (the first time takes about a minute)
cmake ran"
[ "$(printf '%s\n' "$output" | head -2)" = "$expected" ] || fail "configure does not say what it does before CMake runs: $output"
printf '%s\n' "$output" | tail -1 | grep -Eq "^configure: $work/build configured in [0-9]+ s$" ||
  fail "configure does not say that it is done: $output"
printf '%s\n' "$output" | grep -q "cmake's own lines" && fail "CMake's own lines reach the terminal: $output"

# run, without a display: one line on the standard error, nothing else done.
out=$(cd "$top" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
      bash scripts/run Leafshow 2>"$work/run.err")
rc=$?
[ "$rc" -eq 1 ] || fail "run without a display ended with $rc instead of 1"
[ -z "$out" ] || fail "run without a display did more than say so: $out"
[ "$(wc -l < "$work/run.err")" -eq 1 ] || fail "run without a display says more than one line: $(cat "$work/run.err")"
grep -q "needs a graphical display" "$work/run.err" && grep -q "xvfb-run -a scripts/run Leafshow" "$work/run.err" ||
  fail "run without a display does not name the way out: $(cat "$work/run.err")"

# The README.
grep -q "need a graphical display" "$top/README.md" || fail "the README does not say that a display is needed"
grep -q "xvfb-run -a scripts/run" "$top/README.md" || fail "the README does not say how to use a virtual display"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the scripts say what they do"
