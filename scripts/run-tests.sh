#!/bin/sh
# Runs the test suite of a build folder once; a failed test runs again only
# when its output shows LeakSanitizer's tracer crashing at exit after the
# test itself passed, and nothing else went wrong in it. Any other failure
# fails the run at once.
#
#   sh scripts/run-tests.sh BUILD_DIR [JOBS]
#
# The crash: at exit LeakSanitizer stops the process's threads from a tracer
# thread to scan their stacks; now and then that tracer takes a signal
# ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal
# error") and the process exits with an error although every check passed.
set -u

build=${1:?usage: run-tests.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
retries=2

cd "$build" || exit 2
log=Testing/Temporary/LastTest.log
failed=Testing/Temporary/LastTestsFailed.log

# The output ctest logged for test "$1" in the last run.
test_output() {
  awk -v name="$1" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
    inside && /^"/ && / end time: / { inside = 0 }
    inside { print }' "$log"
}

# True when the output is the tracer crash and only that.
tracer_crash_only() {
  out=$(test_output "$1")
  printf '%s\n' "$out" | grep -q 'Tracer caught signal' || return 1
  printf '%s\n' "$out" | grep -q 'LeakSanitizer has encountered a fatal error' || return 1
  # Anything a real failure prints rules the retry out.
  if printf '%s\n' "$out" |
      grep -Eq '\[  FAILED  \]|ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|Failure$|Timeout|Segmentation fault'; then
    return 1
  fi
  return 0
}

# ctest's regular expression for exactly these names.
exact_names() {
  printf '%s\n' "$@" | sed 's/[][\.*^$+?(){}|/]/\\&/g; s/^/^/; s/$/$/' | paste -sd'|'
}

ctest --output-on-failure -j "$jobs"
status=$?
attempt=0
while [ "$status" -ne 0 ]; do
  [ -f "$failed" ] || exit "$status"
  names=$(cut -d: -f2- "$failed")
  retry=""
  for name in $names; do
    if tracer_crash_only "$name"; then
      retry="$retry $name"
    else
      echo "run-tests: $name failed (not the LeakSanitizer tracer crash)" >&2
      exit 1
    fi
  done
  attempt=$((attempt + 1))
  if [ "$attempt" -gt "$retries" ]; then
    echo "run-tests: the LeakSanitizer tracer crashed $attempt times in:$retry" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  echo "run-tests: LeakSanitizer's tracer crashed at exit in:$retry; running again" >&2
  # shellcheck disable=SC2086
  ctest --output-on-failure -j "$jobs" -R "$(exact_names $retry)"
  status=$?
done
exit 0
