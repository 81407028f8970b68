#!/usr/bin/env bash
# Installs the Debian 12 packages vlview needs to build, test and run.
# Does nothing when everything is already there; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libdcmtk-dev libopenjp2-7-dev libopenjph-dev openjph-tools zlib1g-dev libbz2-dev
  libnifti2-dev libniftiio-dev libznz-dev
  dcmtk dcm2niix python3-nibabel python3-numpy
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg
  libssl-dev
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev qt6-qpa-plugins
  libgl-dev libgl1-mesa-dri libglm-dev libegl-dev libegl-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  dpkg-dev appstream desktop-file-utils
  orthanc orthanc-dicomweb orthanc-gdcm qtkeychain-qt6-dev iproute2 curl
  openssl python3 ccache
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
