#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Harvio needs.
# Idempotent: when every package is already installed, nothing is downloaded.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config clang-format clang-tidy-19
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libfmt-dev
  libcpp-httplib-dev nlohmann-json3-dev libicu-dev libbrotli-dev brotli
  libwebkit2gtk-4.1-dev libgtk-3-dev libglib2.0-dev libdbusmenu-glib-dev
  # page; the font draws the symbols the page writes as text ("⏸", "✓")
  nodejs npm fonts-symbola
  # tests
  googletest libgtest-dev libgmock-dev
  chromium xvfb imagemagick x11-utils xdotool dbus python3-gi desktop-file-utils
  python3-cryptography gir1.2-atspi-2.0 at-spi2-core
  # benchmarks
  nginx-light curl time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

# Keep a Node.js the machine already has; the scripts fetch one for the page
# when it is older than the page needs (scripts/page-node.sh).
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
