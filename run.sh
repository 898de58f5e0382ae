#!/usr/bin/env bash
# Builds the framework and the plug-in in Release.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_BUILD_TESTS=OFF
cmake --build build/release --parallel "$(nproc)"
