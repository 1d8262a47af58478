#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -eu
packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libgcrypt20-dev clang libclang-rt-dev"
# The Qt front-end, the font its dialog templates are laid out in, and the check of its desktop entry.
packages="$packages qt6-base-dev fonts-wine desktop-file-utils"
# Line editing and history at the console on a terminal.
packages="$packages libedit-dev"
# The Debian packages: their build and their check.
packages="$packages debhelper dpkg-dev lintian"
# The Windows builds, cross-compiled, and Wine under a virtual display to run them.
packages="$packages g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 xvfb xauth xdotool imagemagick"
# The Windows setup, made by makensis.
packages="$packages nsis"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing
fi
