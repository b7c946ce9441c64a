#!/usr/bin/env bash
# Runs the tests of the scripts themselves (tests/scripts/*_test.sh, each
# against fakes first on PATH and in its own temporary folder) and prints
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for test in tests/scripts/*_test.sh; do
  bash "$test" | sed "s|^\(not \)\{0,1\}ok |&$(basename "$test" .sh): |" | tee -a "$log"
done
passed=$(grep -c '^ok ' "$log")
failed=$(grep -c '^not ok ' "$log")
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
