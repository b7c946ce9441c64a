#!/usr/bin/env bash
# The real program under Xvfb with a private session bus: window, page, tray,
# single instance and start-up failures. Screenshots are kept in the build
# folder. Uses the dev build (made when missing) unless HARVIO_SHELL_PROGRAM
# names a program.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${HARVIO_SHELL_PROGRAM:-build/dev/harvio}
if [[ -z ${HARVIO_SHELL_PROGRAM:-} ]]; then
  [[ -f build/dev/build.ninja ]] || cmake --preset dev
  cmake --build --preset dev --target harvio -j "$(nproc)"
fi
artifacts=$(dirname "$program")/shell-artifacts
mkdir -p "$artifacts"

bash scripts/xvfb-session.sh /usr/bin/python3 tests/shell/shell_test.py \
  --program "$program" --artifacts "$artifacts" "$@"
