#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Idempotent: apt runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform layer backends
  libsdl2-dev libgl1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libopenal-dev libgtk-3-dev libx11-dev libfreetype-dev libfontconfig-dev libcrypt-dev
  libjpeg62-turbo-dev
  # video files on the room viewer's screen (containers, codecs, pixel and sample conversion)
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # CRC-32 of the installer's archive directory
  zlib1g-dev
  fonts-liberation2 fonts-wqy-microhei
  # headless runs and screenshots
  xvfb xauth xdotool
  # checks the desktop entries the installer writes
  desktop-file-utils
  # reference decoders, encoders and fixture makers for the audio tests
  mpg123 ffmpeg lame twolame sox
  # independent picture decoder for the image tests
  imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
