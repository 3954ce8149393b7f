#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only when missing.
set -euo pipefail

APT_PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libboost1.81-dev nlohmann-json3-dev libsqlite3-dev libsodium-dev libzstd-dev
  libprotobuf-dev protobuf-compiler libcurl4-openssl-dev libssl-dev
  libhowardhinnant-date-dev libicu-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbrotli-dev xvfb xauth dbus dbus-x11 openssl gnome-keyring minisign
  pulseaudio pulseaudio-utils sox gstreamer1.0-pulseaudio poppler-utils
  chromium nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Node and npm come with the base image; do not replace them with Debian's.
  filtered=()
  for p in "${missing[@]}"; do
    if { [ "$p" = nodejs ] || [ "$p" = npm ]; } && command -v node >/dev/null && command -v npm >/dev/null; then
      continue
    fi
    filtered+=("$p")
  done
  if [ ${#filtered[@]} -gt 0 ]; then
    echo "installing: ${filtered[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}"
  fi
fi
