#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Tonvex needs (only those missing), then configures and builds.
#   scripts/setup.sh            install + build
#   scripts/setup.sh --no-build install only
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libsdl2-dev
  qt6-base-dev qt6-wayland libgl-dev fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  xdg-utils shared-mime-info desktop-file-utils libglib2.0-bin
  dbus-daemon dbus-bin playerctl
  python3 sox zsh fish
  libarchive-dev libarchive-tools libglib2.0-dev libsndfile1-dev libtag1-dev libcli11-dev
  libzita-resampler-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps
  lintian appstream scdoc man-db dpkg-dev debhelper fakeroot debootstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--no-build" ] && exit 0

here=$(cd "$(dirname "$0")/.." && pwd)
build=${TONVEX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TONVEX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
