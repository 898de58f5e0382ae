#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
# g++ rather than build-essential: the build runs on Ninja and needs neither make nor dpkg-dev's perl.
packages=(g++ cmake ninja-build pkg-config zlib1g-dev liblzf-dev libfftw3-dev
          libgtest-dev libgmock-dev libexpat1-dev libfreetype-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxtst-dev libpng-dev
          librsvg2-dev libcairo2-dev fonts-dejavu-core "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  # No recommends: they double the download (Ardour's alone bring a video tool chain).
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
