#!/usr/bin/env bash
# Memory, start-up and frame times of the real window with accelerated
# compositing on and off, under Xvfb with a private session bus. Builds the
# bench preset's harvio_window_bench. Run by hand; prints its figures.
#   bash bench/window/run.sh [--rounds N] [--rows N] [--policies always,never,window]
# The bulk download of many small files instead:
#   bash bench/window/run.sh --bulk-files 200 [--rows N] [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/../.."

[[ -f build/bench/build.ninja ]] || cmake --preset bench
cmake --build --preset bench --target harvio_window_bench -j 4

bash scripts/xvfb-session.sh /usr/bin/python3 bench/window/window_bench.py \
  --program build/bench/bench/window/harvio_window_bench --probe bench/window/probe.js "$@"
