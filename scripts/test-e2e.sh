#!/usr/bin/env bash
# Runs the page's browser tests: the built page in headless chromium, its
# bridge wired to harvio-test-host and the fake Zoom server. Needs the dev
# build (or HARVIO_E2E_BUILD_DIR); prints "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export HARVIO_E2E_BUILD_DIR=${HARVIO_E2E_BUILD_DIR:-$root/build/dev}

for tool in tests/host/harvio-test-host tests/support/fake-zoom-server; do
  if [[ ! -x $HARVIO_E2E_BUILD_DIR/$tool ]]; then
    echo "missing $HARVIO_E2E_BUILD_DIR/$tool: build the dev preset first" >&2
    exit 1
  fi
done

if [[ ! -d ui/node_modules ]]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi
(cd ui && npm run build --silent >/dev/null)
if [[ ! -d tests/e2e/node_modules ]]; then
  (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
fi

mkdir -p build/e2e-artifacts
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
(cd tests/e2e && node --test --test-concurrency=1 \
  --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter=./harness/reporter.mjs --test-reporter-destination="$summary" \
  scenarios/*.test.mjs) || status=$?
if [[ ! -s $summary ]]; then
  echo "the browser tests wrote no summary" >&2
  exit 1
fi
cat "$summary"
if grep -q '^0 passed, 0 failed' "$summary"; then
  exit 1
fi
exit "$status"
