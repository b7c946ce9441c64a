#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (preset "fuzz", clang-19) and runs
# each one for a short fixed time, several at once, each from a copy of its
# seed corpus so that the repository's corpus does not grow. Fails when a
# target crashes, a sanitizer reports or an invariant breaks; the input that
# did it is kept in build/fuzz/findings/NAME/.
# FUZZ_SECONDS sets the time of each run (20 s by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

# Stack traces name functions and lines when a symbolizer is at hand.
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]]; then
  for symbolizer in llvm-symbolizer-19 llvm-symbolizer; do
    if command -v "$symbolizer" >/dev/null; then
      export ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
      break
    fi
  done
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

bin=build/fuzz/tests/fuzz
findings=build/fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t targets < <(find tests/fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

run_target() {
  local name=$1
  rm -rf "${findings:?}/$name"
  mkdir -p "$work/$name" "$findings/$name"
  cp -r "tests/fuzz/corpus/$name" "$work/$name/corpus"
  local status=0
  "$bin/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/" "$work/$name/corpus" >"$work/$name/log" 2>&1 || status=$?
  echo "$status" >"$work/$name/status"
}

running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

passed=0
failed=0
for name in "${targets[@]}"; do
  status=$(cat "$work/$name/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")
  if [[ $status == 0 ]]; then
    passed=$((passed + 1))
    rmdir "$findings/$name" 2>/dev/null || true
    echo "fuzz_$name: passed, ${runs:-0} inputs in ${seconds} s"
  else
    failed=$((failed + 1))
    echo "fuzz_$name: FAILED (exit $status); its input is kept in $findings/$name/"
    grep -a -A1 -E 'invariant broken|ERROR: |runtime error|SUMMARY' "$work/$name/log" | head -20 | sed 's/^/  /' || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
