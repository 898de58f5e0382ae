#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh locales ardour xvfb xauth zenity
# Number-to-text tests also run under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEK_SANITIZE=ON -DZEK_BUILD_TESTS=ON
cmake --build build/test --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build/test
# Window-system tests need a display; without one they skip. No reset: a server that resets when
# its last client leaves refuses the next test's connection for a moment.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" --timeout 300
# Thread sanitizer, in a build folder of its own: the tests that start threads and the bundle as a
# host runs it.
cd ../..
tools/tsan-check.sh
