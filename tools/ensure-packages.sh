#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing, as root or else through
# sudo. With --locale NAME (such as de_DE.UTF-8; the package locales makes it) it also makes that
# locale when it is missing, the same way.
#   tools/ensure-packages.sh [--locale NAME] [PACKAGE...]
set -euo pipefail
locale=""
if [ "${1:-}" = "--locale" ]; then
  locale=$2
  shift 2
fi
# g++ rather than build-essential: the build runs on Ninja and needs neither make nor dpkg-dev's perl.
packages=(g++ cmake ninja-build pkg-config zlib1g-dev liblzf-dev libfftw3-dev
          libgtest-dev libgmock-dev libexpat1-dev libfreetype-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxtst-dev libpng-dev
          librsvg2-dev libcairo2-dev fonts-dejavu-core "$@")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $sudo apt-get update -qq
  # No recommends: they double the download (Ardour's alone bring a video tool chain).
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "$locale" ]; then
  # `locale -a` lists de_DE.UTF-8 as de_DE.utf8.
  listed="${locale%%.*}.$(tr -d - <<<"${locale#*.}" | tr '[:upper:]' '[:lower:]')"
  if ! locale -a 2>/dev/null | grep -xF "$listed" >/dev/null; then
    $sudo localedef -i "${locale%%.*}" -f "${locale#*.}" "$locale" ||
      echo "ensure-packages.sh: cannot make the locale $locale; the tests that need it skip" >&2
  fi
fi
