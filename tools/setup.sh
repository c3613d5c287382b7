#!/bin/bash
# Installs every system package the project needs. Idempotent: when all of
# them are present it does nothing (and needs no network).
set -euo pipefail

PACKAGES=(
  cmake ninja-build make g++ clang libclang-rt-14-dev file python3
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libdeflate-dev
  g++-mingw-w64-i686 wine wine32:i386 wine64 xvfb xauth
  zip unzip p7zip-full mingw-w64-i686-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "setup: missing packages (${missing[*]}); run 'make setup' as root" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
apt-get install -y -qq "${missing[@]}" >/dev/null  # recommends Wine needs
echo "setup: done"
