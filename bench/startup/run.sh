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

bash scripts/xvfb-session.sh /usr/bin/python3 bench/startup/startup_bench.py --program "$program" "$@"
