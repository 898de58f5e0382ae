#!/usr/bin/env bash
# The thread-sanitizer check: builds only what it runs, with ZEK_TSAN in build/tsan, then runs the
# tests that start threads and a host-like run of the bundle (audio through it, then its editor
# with automation under Xvfb). Exits non-zero on the first race, lock-order cycle or failure.
#   tools/tsan-check.sh [build jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
start=$(date +%s)

# -O1 with line tables: a third quicker to build than -O2 -g, and races still come with their lines.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DZEK_TSAN=ON -DZEK_BUILD_TESTS=ON >/dev/null
cmake --build build/tsan --parallel "$jobs" --target zek_tests_core zek_tests_audio zek_tests_other \
  zek_tests_vst3_adapter zek_tests_vst3_bundle zek-vst3-host zek-test-signal
built=$(date +%s)

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cd build/tsan
# Under Xvfb: the bundle's editor cases need a display.
run() {
  local program=$1 filter=${2:-*}
  echo "== $program ($filter)"
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$program" --gtest_brief=1 --gtest_filter="$filter"
}
# The core, audio and other programs of this build hold only the tests that start threads.
run tests/Core/zek_tests_core
run tests/Audio/zek_tests_audio
run tests/Other/zek_tests_other
run tests/Audio/VST/zek_tests_vst3_adapter 'HostCallsTest*'
run tests/Audio/VST/zek_tests_vst3_bundle 'AudioWrapperVST3Test*:ModuleEntryTest*:EntryPointTest*:*EditorOutlivesInstance*'

echo "== the bundle as a host runs it"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bundle=$(ls -d Sources/Audio/VST/*.vst3)
tools/vst3host/zek-test-signal "$work/in.wav" --seconds 2 --channels 2
tools/vst3host/zek-vst3-host "$bundle" --in "$work/in.wav" --out "$work/out.wav" --set 17=0.7 --program 2
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" tools/vst3host/zek-vst3-host "$bundle" --editor \
  --screenshot "$work/a.png" --after 1 --automate 3=0.9 --next-screenshot "$work/b.png"
test -s "$work/b.png"

end=$(date +%s)
echo "tsan check passed: build $(( (built - start + 30) / 60 )) min, runs $(( (end - built + 30) / 60 )) min"
