#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Pivora needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  # toolchain and test tools
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  # the start-up benchmark watches an X display for the first window (run it under Xvfb)
  libx11-dev xvfb
  # sanitizer and fuzzing builds of the decoders (build-asan/)
  clang libclang-rt-14-dev
  # core libraries
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev
  # the canvas's sound output
  qt6-multimedia-dev
  # website capture: the web engine runs in the pivora-webcapture helper
  qt6-webengine-dev
  libplist-dev libglm-dev nlohmann-json3-dev zlib1g-dev
  # scene graph, model files and rendering
  libtinygltf-dev libstb-dev libepoxy-dev libegl-dev libgl-dev libgles-dev
  libegl-mesa0 libgl1-mesa-dri libgbm1 libembree-dev
  # media and images
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libtiff-dev libwebp-dev libavif-dev libgif-dev liblcms2-dev
  # the media benchmark compares against FFmpeg's own command-line decoder
  ffmpeg
  # text and markdown
  libcmark-gfm-dev libcmark-gfm-extensions-dev fonts-urw-base35 fontconfig
  # 3D text outlines and users' model files
  libfreetype-dev libharfbuzz-dev libassimp-dev
  # Blender Cycles stills (the route's tests and the tracer-against-Cycles benchmark run when present)
  blender
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
