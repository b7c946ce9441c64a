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

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- /usr/bin/python3 tests/shell/shell_test.py \
  --program "$program" --artifacts "$artifacts" "$@"
