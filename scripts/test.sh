#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# formatting, the C++ tests (debug and sanitizer builds), the page's unit
# tests, the browser tests and the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every test talks to servers on this machine only; keep any proxy out of it.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}" NO_PROXY="127.0.0.1,localhost,::1${NO_PROXY:+,$NO_PROXY}"

bash scripts/install-deps.sh
bash scripts/check-format.sh

if [[ -f ui/package.json ]]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev

# The install rules put the program, its menu entry and its icons under a
# prefix, and the desktop accepts the installed menu entry.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/dev --prefix "$prefix" >/dev/null
for installed in bin/harvio share/applications/com.harvio.app.desktop share/icons/hicolor/256x256/apps/harvio.png; do
  if [[ ! -e $prefix/$installed ]]; then
    echo "cmake --install left out $installed" >&2
    exit 1
  fi
done
desktop-file-validate "$prefix/share/applications/com.harvio.app.desktop"
echo "cmake --install: program, menu entry and icons installed; the menu entry is valid"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan

if [[ -f ui/package.json ]]; then
  bash scripts/test-ui.sh
fi
if [[ -f tests/e2e/package.json ]]; then
  bash scripts/test-e2e.sh
fi
if [[ -x scripts/test-shell.sh ]]; then
  bash scripts/test-shell.sh
fi
