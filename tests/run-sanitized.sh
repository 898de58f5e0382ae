#!/usr/bin/env bash
# Runs a sanitized test program as CTest starts it. LeakSanitizer's own tracer now and then dies at
# exit ("Tracer caught signal 11") after every case has passed: a fault of the runtime, not of the
# program under test. Such a run goes once more, with the tracer's log of threads, and the second
# result stands. A run with a failed case is never repeated.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ $rc -ne 0 ] && grep -q '^Tracer caught signal' "$out" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  echo "run-sanitized.sh: the leak checker's tracer crashed at exit; running once more"
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}log_threads=1" "$@"
  rc=$?
fi
exit $rc
