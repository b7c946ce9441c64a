#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# formatting, the C++ tests (debug, address and thread sanitizer builds),
# clang-tidy, the page's unit tests, the browser tests, the real window under
# Xvfb, and the page's build on Debian 12's own Node.js.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every test talks to servers on this machine only; keep any proxy out of it.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}" NO_PROXY="127.0.0.1,localhost,::1${NO_PROXY:+,$NO_PROXY}"

bash scripts/install-deps.sh test
bash scripts/check-format.sh
source scripts/page-node.sh

if [[ -f ui/package.json ]]; then
  install_page_packages ui
fi

cmake --preset dev
with_page_node cmake --build --preset dev -j "$jobs"
ctest --preset dev
bash scripts/check-tidy.sh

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

# ThreadSanitizer over the test binaries that run threads; a race ends the
# test (halt_on_error, see the tsan test preset).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

if [[ -f ui/package.json ]]; then
  bash scripts/test-ui.sh
  bash scripts/check-old-node.sh
fi
if [[ -f tests/e2e/package.json ]]; then
  bash scripts/test-e2e.sh
fi
if [[ -x scripts/test-shell.sh ]]; then
  with_page_node bash scripts/test-shell.sh
fi
