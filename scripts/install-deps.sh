#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and a local run need; only what is missing.
# Extra package names on the command line are installed too (scripts/lint.sh asks for its tools).
# Never add gstreamer1.0-libav (breaks mp3 decoding in Qt 6.4) or dbus-x11 (autolaunches stray buses);
# gstreamer1.0-plugins-bad decodes AAC (.m4a voice notes) and H.264 without it.
# clang and its libFuzzer runtime (libclang-rt-14-dev) build the fuzz targets of tests/fuzz; lld links
# the optimised program with its start-up code laid together (cmake/CorvessaCodeOrder.cmake).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PKGS=(cmake ninja-build pkg-config ccache mold lld g++
      qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qt6-multimedia-dev qt6-svg-dev qt6-pdf-dev qt6-positioning-dev
      qcoro-qt6-dev qtkeychain-qt6-dev libqrencode-dev libsodium-dev libsqlite3-dev libfontconfig-dev libbenchmark-dev
      libqt6sql6-sqlite gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
      gnome-keyring dbus dbus-daemon xvfb xauth xdotool fonts-open-sans fonts-noto-color-emoji unicode-data ffmpeg
      desktop-file-utils appstream clang libclang-rt-14-dev "$@")
# Taken without their recommends: the real media room's protocol compiler and runtime,
# GStreamer's WebRTC stack (webrtcbin's headers pull OpenCV's with their recommends: ~634 MB), and
# PulseAudio, which the microphone tests start on a socket of their own (as root it never autospawns).
LEAN_PKGS=(protobuf-compiler libprotobuf-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
           gstreamer1.0-nice gstreamer1.0-tools libxcb1-dev pulseaudio)
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f '${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${PKGS[@]}")
mapfile -t missing_lean < <(missing_of "${LEAN_PKGS[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_lean[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "Installing: ${missing[*]} ${missing_lean[*]}"
  $SUDO apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
  [ ${#missing_lean[@]} -eq 0 ] || $SUDO apt-get install -y -qq --no-install-recommends "${missing_lean[@]}" >/dev/null
fi
