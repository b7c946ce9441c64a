#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# formatting, the C++ tests (debug and sanitizer builds), the page's unit
# tests, the browser tests and the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/check-format.sh

if [[ -f ui/package.json ]]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev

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
