#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Ombrix need.
# Packages that are already installed are skipped; sudo is used when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools
  qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects qt6-svg-dev libqt6svg6 libicu-dev
  qt6-webengine-dev qml6-module-qtwebengine qml6-module-qtwebchannel
  libsqlite3-dev sqlite3
  libssl-dev
  qtkeychain-qt6-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libx11-dev libxext-dev libxrandr-dev libxss-dev libxdamage-dev libxfixes-dev libxcb-xkb-dev
  libtesseract-dev tesseract-ocr-eng
  xvfb xauth openbox xterm x11-utils dbus gnome-keyring
  at-spi2-core python3-pyatspi
  trayer xdotool libglib2.0-bin
  fonts-noto-color-emoji qt6-xdgdesktopportal-platformtheme
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qt6-multimedia-dev qml6-module-qtmultimedia libcmark-gfm-dev libcmark-gfm-extensions-dev
  qt6-charts-dev qml6-module-qtcharts
  libpipewire-0.3-dev pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
  # Qt's Wayland platform, for a Wayland desktop; Weston's compositor and
  # Xwayland for the tests
  qt6-wayland weston xwayland
  # What reads Qt's Wayland connection and exports its window for the
  # portal's dialogs: Wayland's client library and protocols, Qt's native
  # interface
  libwayland-dev wayland-protocols qt6-base-private-dev
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
