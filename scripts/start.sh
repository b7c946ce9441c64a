#!/usr/bin/env bash
# Installs what is needed, builds Harvio and starts it. The page's packages are
# installed only when ui/package-lock.json changed since they were.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
source scripts/page-node.sh
if [[ -f ui/package.json ]]; then
  install_page_packages ui
fi
cmake --preset release
with_page_node cmake --build --preset release -j "$(nproc)"
if [[ ! -x build/release/harvio ]]; then
  echo "Harvio's window is not built yet; the back end and its tests are." >&2
  exit 0
fi
exec build/release/harvio "$@"
