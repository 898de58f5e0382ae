#!/usr/bin/env bash
# Builds the framework and the plug-in in Release, installs the VST3 bundle in ~/.vst3 and plays
# it through the test host: the factory, then the designed and measured gains of a non-flat
# factory preset.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_BUILD_TESTS=OFF
cmake --build build/release --parallel "$(nproc)"

name="Tamsel ZIZ"
bundle="build/release/Sources/Audio/VST/$name.vst3"
host=build/release/tools/vst3host/zek-vst3-host
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$name.vst3"
cp -r "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$name.vst3"
echo "Installed $installed"

# Program 1 of 7 (normalised 1/6) is a non-flat factory preset.
program=0.16666666666666666
echo
echo "== Factory and parameters with program 1 selected"
"$host" "$installed" --list --set "999=$program"
echo
echo "== Measured gain at the third-octave centres"
"$host" "$installed" --set "999=$program" --gain third-octave
echo
echo "== Designed against measured gain at the band centres (group 1)"
"$host" "$installed" --set "999=$program" --bands 1EQ
