#!/usr/bin/env bash
# The real program under Xvfb with a private session bus: window, page, tray,
# single instance and start-up failures. Screenshots are kept in the build
# folder. Uses the dev build (made when missing) unless HARVIO_SHELL_PROGRAM
# names a program; the page probe (the program with a test's page script) is
# the dev build's unless HARVIO_SHELL_PAGE_PROBE names one.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${HARVIO_SHELL_PROGRAM:-build/dev/harvio}
page_probe=${HARVIO_SHELL_PAGE_PROBE:-build/dev/tests/shell/harvio-page-probe}
targets=()
[[ -z ${HARVIO_SHELL_PROGRAM:-} ]] && targets+=(harvio)
[[ -z ${HARVIO_SHELL_PAGE_PROBE:-} ]] && targets+=(harvio-page-probe)
if ((${#targets[@]} > 0)); then
  [[ -f build/dev/build.ninja ]] || cmake --preset dev
  cmake --build --preset dev --target "${targets[@]}" -j "$(nproc)"
fi
artifacts=$(dirname "$program")/shell-artifacts
mkdir -p "$artifacts"

bash scripts/xvfb-session.sh /usr/bin/python3 tests/shell/shell_test.py \
  --program "$program" --page-probe "$page_probe" --artifacts "$artifacts" "$@"
