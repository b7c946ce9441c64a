#!/usr/bin/env bash
# Start-up time and memory of the real program under Xvfb with a private
# session bus. Builds the bench preset's program unless HARVIO_BENCH_PROGRAM
# names one. Run by hand; prints its figures.
set -euo pipefail
cd "$(dirname "$0")/../.."

program=${HARVIO_BENCH_PROGRAM:-build/bench/harvio}
if [[ -z ${HARVIO_BENCH_PROGRAM:-} ]]; then
  [[ -f build/bench/build.ninja ]] || cmake --preset bench
  cmake --build --preset bench --target harvio -j "$(nproc)"
fi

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
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- /usr/bin/python3 bench/startup/startup_bench.py --program "$program" "$@"
