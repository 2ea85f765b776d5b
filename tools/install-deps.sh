#!/usr/bin/env bash
# Installs the Debian packages that building and testing kelvora-update needs,
# when any of them is missing. Run as root (or with sudo) on Debian 12.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config lld
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  fonts-liberation
  xvfb xdotool imagemagick
  clang clang-tidy clang-format libclang-rt-14-dev
  dpkg-dev lintian file zip groff
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  ser2net python3-serial
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
