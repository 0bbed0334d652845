#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev libfreetype-dev libpng-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgstreamer1.0-dev libfontconfig-dev libx11-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  xvfb xauth xdotool imagemagick
  # every test that opens a display runs it in a D-Bus session of its own, whose
  # accessibility bus the toolkit's bridge finds
  dbus-daemon at-spi2-core
  # the validators of the installed desktop entry and AppStream file
  desktop-file-utils appstream
  # the desktop end-to-end tests and benchmark
  python3 openssl iproute2 x11-apps surf pulseaudio
  openbox xsettingsd x11-utils  # a window manager and live desktop settings for the window cases
  weston  # a Wayland compositor, its screenshooter and scene-graph reader, for the Wayland cases
)
[ "${LUMARIND_SETUP_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
[ "${LUMARIND_SETUP_PACKAGE:-0}" = 1 ] && packages+=(dpkg-dev lintian)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
