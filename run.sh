#!/usr/bin/env bash
# The main job: builds the framework and the plug-in in Release, installs the VST3 bundle in
# ~/.vst3, lists it, writes a short test signal, processes it with a non-flat factory preset, prints
# the response table (target, designed, measured), draws it as an SVG chart and saves a picture of
# the editor (on a virtual display when there is no display). Exits 0 only when every check passes.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh xvfb xauth zenity
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_BUILD_TESTS=OFF
cmake --build build/release --parallel "$(nproc)"

name="Tamsel ZIZ"
bundle="build/release/Sources/Audio/VST/$name.vst3"
tools=build/release/tools/vst3host
host=$tools/zek-vst3-host
out=build/main-job
mkdir -p "$HOME/.vst3" "$out"
rm -rf "$HOME/.vst3/$name.vst3"
cp -r "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$name.vst3"
echo "Installed $installed"

echo
echo "== The plug-in"
"$host" "$installed" --list

# Program 1 ("Brighter and Bassy") is a non-flat factory preset.
echo
echo "== Test signal, processed with program 1"
"$tools/zek-test-signal" "$out/test-signal.wav"
"$host" "$installed" --program 1 --in "$out/test-signal.wav" --out "$out/processed.wav"

echo
echo "== Response of program 1 (group 1)"
status=0
"$host" "$installed" --program 1 --bands 1EQ --plot "$out/response.svg" || status=$?

echo
echo "== The editor"
shot=("$host" "$installed" --program 1 --editor --screenshot "$out/editor.png" --after 1)
if [ -n "${DISPLAY:-}" ]; then
  "${shot[@]}" || status=$?
else
  xvfb-run -a -s "-screen 0 1920x1080x24" "${shot[@]}" || status=$?
fi

echo
echo "Wrote:"
for f in test-signal.wav processed.wav response.svg editor.png; do
  if [ -f "$out/$f" ]; then echo "  $(realpath "$out/$f")"; fi
done
exit "$status"
