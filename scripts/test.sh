#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# formatting, the scripts' own tests, the C++ tests (debug, address and thread
# sanitizer builds), clang-tidy, the page's unit tests, the browser tests, the
# real window under Xvfb, and the page's build on Debian 12's own Node.js. The
# release program and the bench preset's programs are built too, in the
# background while the sanitizer builds' tests run; their output is shown when
# they end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every test talks to servers on this machine only; keep any proxy out of it.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}" NO_PROXY="127.0.0.1,localhost,::1${NO_PROXY:+,$NO_PROXY}"

bash scripts/install-deps.sh test
bash scripts/check-format.sh
bash scripts/test-scripts.sh
source scripts/page-node.sh

if [[ -f ui/package.json ]]; then
  install_page_packages ui
fi

scratch=$(mktemp -d)
background_pid=""
side_pids=()
finish() {
  [[ -z $background_pid ]] || kill -- "-$background_pid" 2>/dev/null || true
  for pid in "${side_pids[@]}"; do
    [[ -z $pid ]] || kill -- "-$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap finish EXIT

cmake --preset dev
with_page_node cmake --build --preset dev -j "$jobs"
ctest --preset dev

# The program as scripts/start.sh builds it and the benchmark programs, at a
# lower priority: they use the processors that the sanitizer tests leave
# idle. The bench preset is the release preset with the test tools, which
# compile no source of the program differently, so one optimised tree builds
# both; the release preset itself is only configured. Nothing else builds the
# page in ui/dist until they have ended.
build_release_and_bench() {
  cmake --preset release >/dev/null
  cmake --preset bench >/dev/null
  mapfile -t programs < <(ninja -C build/bench -t targets all | sed -n 's|^\(bench/[^:]*\): CXX_EXECUTABLE_LINKER.*|\1|p')
  ((${#programs[@]} > 0)) || { echo "the bench preset has no benchmark programs" >&2; return 1; }
  with_page_node cmake --build --preset bench -j "$jobs" --target harvio "${programs[@]}"
  echo "release: harvio built with the release flags; bench: ${#programs[@]} benchmark programs built"
}
set -m # a process group of its own, so that an early exit ends all of it
(renice -n 10 -p "$BASHPID" >/dev/null && build_release_and_bench) >"$scratch/release-bench.log" 2>&1 &
background_pid=$!
set +m

bash scripts/check-tidy.sh

# The install rules put the program, its menu entry and its icons under a
# prefix, and the desktop accepts the installed menu entry.
prefix=$scratch/prefix
cmake --install build/dev --prefix "$prefix" >/dev/null
for installed in bin/harvio share/applications/com.harvio.app.desktop share/icons/hicolor/256x256/apps/harvio.png; do
  if [[ ! -e $prefix/$installed ]]; then
    echo "cmake --install left out $installed" >&2
    exit 1
  fi
done
desktop-file-validate "$prefix/share/applications/com.harvio.app.desktop"
echo "cmake --install: program, menu entry and icons installed; the menu entry is valid"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan

# ThreadSanitizer over the test binaries that run threads; a race ends the
# test (halt_on_error, see the tsan test preset).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

# The fuzz targets run for a short fixed time each, beside the background builds.
if [[ -f scripts/test-fuzz.sh ]]; then
  bash scripts/test-fuzz.sh
fi

status=0
wait "$background_pid" || status=$?
background_pid=""
if ((status != 0)); then
  cat "$scratch/release-bench.log" >&2
  echo "building the release program or the bench preset's programs failed" >&2
  exit 1
fi
tail -n 1 "$scratch/release-bench.log"

if [[ -f ui/package.json ]]; then
  bash scripts/test-ui.sh
fi

# The page's build on Debian's own Node.js, the browser tests and the real
# window's tests each keep a processor or two busy and wait on their programs
# for the rest: they run side by side, each into a log of its own, and each
# log is shown in turn once its run has ended. The window's programs are
# built first, so that nothing builds while the browser tests rebuild ui/dist.
side_by_side() {
  local name=$1
  shift
  set -m
  "$@" >"$scratch/$name.log" 2>&1 &
  side_pids+=("$!")
  side_names+=("$name")
  set +m
}
side_names=()
if [[ -f ui/package.json ]]; then
  side_by_side old-node bash scripts/check-old-node.sh
fi
if [[ -f tests/e2e/package.json ]]; then
  side_by_side e2e bash scripts/test-e2e.sh
fi
if [[ -x scripts/test-shell.sh ]]; then
  with_page_node cmake --build --preset dev --target harvio harvio-page-probe -j "$jobs" >/dev/null
  side_by_side shell with_page_node env HARVIO_SHELL_PROGRAM=build/dev/harvio \
    HARVIO_SHELL_PAGE_PROBE=build/dev/tests/shell/harvio-page-probe bash scripts/test-shell.sh
fi
failed=()
for i in "${!side_pids[@]}"; do
  status=0
  wait "${side_pids[$i]}" || status=$?
  side_pids[$i]=""
  cat "$scratch/${side_names[$i]}.log"
  ((status == 0)) || failed+=("${side_names[$i]}")
done
if ((${#failed[@]} > 0)); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
