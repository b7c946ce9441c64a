#!/usr/bin/env bash
# Proves that the page installs and builds on a machine whose Node.js is
# Debian 12's own (18.20.4, older than the page's toolchain needs): with that
# Node.js first on PATH, a copy of ui/ goes through the scripts' own steps.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/page-node.sh

old_bin=$(fetch_node debian)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
git ls-files --cached --others --exclude-standard -z ui | xargs -0 cp --parents -t "$copy"

export PATH="$old_bin:$PATH"
found=$(node --version)
install_page_packages "$copy/ui"
(cd "$copy/ui" && with_page_node npm run build --silent >/dev/null)
if [[ ! -s $copy/ui/dist/index.html ]]; then
  echo "the page built with Node.js $found first on PATH has no index.html" >&2
  exit 1
fi
echo "page: installed and built with Node.js $found first on PATH"
