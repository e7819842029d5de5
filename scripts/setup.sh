#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Idempotent: quiet when everything is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format ccache
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-tools-dev qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
  # libraries
  nlohmann-json3-dev libsqlcipher-dev sqlcipher libssl-dev zlib1g-dev libqrencode-dev
  libsmbclient-dev libmpv-dev libbenchmark-dev libxml2-dev
  # clang builds the fuzz targets and checks that the code builds with it
  clang libclang-rt-14-dev
  # Qt Quick views and video under Xvfb with software OpenGL
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-dialogs qml6-module-qtqml-statemachine
  qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qt5compat-graphicaleffects
  libgl1-mesa-dri libegl1 mesa-utils
  # SVG pictures shipped with the views (sample poster)
  libqt6svg6
  # tools the tests drive
  ffmpeg samba smbclient gnome-keyring dbus dbus-x11 libsecret-tools xvfb xauth openssl python3 libxml2-utils zbar-tools hyperfine
  # the command-line player the playback benchmark measures against
  mpv
  # the Windows host, cross-built and run under Wine
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 imagemagick
  # the pairing tests seal a phone-side transfer with an independent AES-GCM
  python3-cryptography
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
