#!/usr/bin/env bash
# Runs clang-tidy-19 with the checks of .clang-tidy over every source in src/,
# from the compile commands of the dev build (configured when missing). Fails
# on any finding. clang-tidy 14 and 16 cannot parse g++ 12's <expected>.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/dev/compile_commands.json ]] || cmake --preset dev >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$SECONDS
status=0
run-clang-tidy-19 -p build/dev -j "$(nproc)" -quiet "$PWD/src/" >"$log" 2>&1 || status=$?
files=$(grep -o -m1 '^\[[0-9]*/[0-9]*\]' "$log" | tr -d '[]' | cut -d/ -f2 || true)
if ((status != 0)); then
  grep -E -A3 '(warning|error): ' "$log" >&2 || cat "$log" >&2
  echo "clang-tidy: findings in src/ ($files files checked)" >&2
  exit 1
fi
echo "clang-tidy: $files files clean in $((SECONDS - started)) s"
