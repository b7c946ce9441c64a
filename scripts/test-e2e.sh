#!/usr/bin/env bash
# Runs the page's browser tests: the built page in headless chromium, its
# bridge wired to harvio-test-host and the fake Zoom server. Needs the dev
# build (or HARVIO_E2E_BUILD_DIR); prints "N passed, N failed". Arguments name
# scenario files (relative to tests/e2e) to run instead of all of them.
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

source scripts/page-node.sh
install_page_packages ui
(cd ui && with_page_node npm run build --silent >/dev/null)
install_page_packages tests/e2e

mkdir -p build/e2e-artifacts
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
(
  cd tests/e2e
  (($#)) || set -- scenarios/*.test.mjs
  with_page_node node --test --test-concurrency=1 \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter=./harness/reporter.mjs --test-reporter-destination="$summary" "$@"
) || status=$?
if [[ ! -s $summary ]]; then
  echo "the browser tests wrote no summary" >&2
  exit 1
fi
cat "$summary"
if grep -q '^0 passed, 0 failed' "$summary"; then
  exit 1
fi
exit "$status"
