#!/usr/bin/env bash
# Checks the page with ESLint and Prettier, then runs its unit tests (Vitest)
# and prints "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/page-node.sh
install_page_packages ui
cd ui
with_page_node npx eslint .
with_page_node npx prettier --check --log-level=warn .
report=$(mktemp --suffix=.json)
trap 'rm -f "$report"' EXIT
status=0
with_page_node npx vitest run --reporter=default --reporter=json --outputFile.json="$report" "$@" || status=$?
if [[ ! -s "$report" ]]; then
  echo "Vitest wrote no report" >&2
  exit 1
fi
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const skipped = (r.numPendingTests || 0) + (r.numTodoTests || 0);
  console.log(`${r.numPassedTests} passed, ${r.numFailedTests} failed` + (skipped ? `, ${skipped} skipped` : ""));
  if (r.numFailedTests > 0 || r.numTotalTests === 0) process.exit(1);
' "$report" || exit 1
exit "$status"
