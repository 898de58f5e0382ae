#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test. Each step
# reports its time, and the end the CPU time of all, so that CI's budget can be followed.
set -euo pipefail
cd "$(dirname "$0")"

# Runs a step and says how long it took; a failed step says so on the way out, with the CPU time.
step=""
start=0
step() {
  step=$1
  start=$SECONDS
  shift
  "$@"
  echo "test.sh: $step took $((SECONDS - start)) s"
  step=""
}
trap '[ -z "$step" ] || echo "test.sh: $step failed after $((SECONDS - start)) s"; times' EXIT

packages() {
  # Besides the build's own (tools/ensure-packages.sh): locales for the comma-decimal locale of the
  # number-to-text tests, ardour for its VST3 scanner, xvfb and xauth for the window-system tests,
  # libc6-dbg for the loader's symbols: LeakSanitizer knows the loader's thread-local blocks of a
  # loaded bundle by name only, and without them reports each as a leak; gdb for the stacks of an
  # Ardour step that does not end; openbox for the window-manager test of the editor's own windows.
  tools/ensure-packages.sh --locale de_DE.UTF-8 locales ardour xvfb xauth libc6-dbg gdb openbox
}

configure() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEK_SANITIZE=ON -DZEK_BUILD_TESTS=ON
}

build() {
  cmake --build build/test --parallel "$(nproc)"
}

run_tests() {
  # Each program whole and shuffled; the entries of single suites repeat what those runs cover.
  # Window-system tests need a display; without one they skip. No reset: a server that resets when
  # its last client leaves refuses the next test's connection for a moment.
  (cd build/test &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -LE suite)
  # Every case that skipped, with its reason (each test program prints "Skipped Suite.Case: why"), so
  # that a missing locale, package or display shows rather than passing unnoticed.
  local skipped
  skipped=$(grep -h '^Skipped [^ ]*: ' build/test/Testing/Temporary/LastTest.log | sort -u || true)
  if [ -n "$skipped" ]; then
    echo "test.sh: test cases skipped ($(wc -l <<<"$skipped")):"
    sed 's/^Skipped /  /' <<<"$skipped"
  fi
}

step packages packages
step configure configure
step build build
step tests run_tests
# Thread sanitizer, in a build folder of its own: the tests that start threads and the bundle as a
# host runs it.
step tsan tools/tsan-check.sh
