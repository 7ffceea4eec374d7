#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs
# each for the given time (default 60 s), a few at a time, under
# AddressSanitizer + UndefinedBehaviorSanitizer. Fails when a target finds a
# crash, a hang, a leak or a sanitizer report; what it found is kept in
# build-fuzz/findings/<target>/ and its log in build-fuzz/logs/<target>.log.
# The seed corpora in fuzz/ are read, never written: what a run learns
# stays in build-fuzz/corpus/.
#
#   tools/fuzz.sh [seconds] [target...]
#
# FUZZ_PARALLEL sets how many targets run at once (default: one a core), JOBS the
# build's parallelism.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/*/; do
    name="$(basename "$dir")"
    [[ -f "fuzz/$name/${name}_fuzz.cpp" ]] && targets+=("$name")
  done
fi
parallel="${FUZZ_PARALLEL:-$(nproc)}"
jobs="${JOBS:-$(nproc)}"
tree=build-fuzz

tools/install-deps.sh run fuzz
mkdir -p "$tree"
if ! CC=clang CXX=clang++ cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >"$tree/configure.log" 2>&1; then
  cat "$tree/configure.log" >&2
  exit 1
fi
build_targets=()
for name in "${targets[@]}"; do build_targets+=("${name}_fuzz"); done
cmake --build "$tree" --parallel "$jobs" --target "${build_targets[@]}"

# One target: its own working corpus (seeded from fuzz/<name>/corpus), the
# dictionary, at most `seconds` of fuzzing. The exit status is the fuzzer's.
run_one() {
  local name="$1"
  local corpus="$tree/corpus/$name" findings="$tree/findings/$name"
  mkdir -p "$corpus" "$findings" "$tree/logs"
  local max_len=4096
  [[ "$name" == icon ]] && max_len=32768
  # A hang is a finding too: no single input may take 10 s.
  QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
  LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout -s KILL "$((seconds + 120))" \
    "$tree/fuzz/${name}_fuzz" "$corpus" "fuzz/$name/corpus" \
      -dict="fuzz/$name/$name.dict" -max_total_time="$seconds" -timeout=10 \
      -max_len="$max_len" -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$tree/logs/$name.log" 2>&1
}

start=$SECONDS
failed=()
pids=()
names=()
wait_one() {
  local pid="${pids[0]}" name="${names[0]}"
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "fuzz: $name: no findings ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$tree/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    failed+=("$name")
    echo "fuzz: $name: FOUND A FAULT; log $tree/logs/$name.log, inputs in $tree/findings/$name/" >&2
    grep -E -m5 'ERROR: |SUMMARY: |model: |runtime error' "$tree/logs/$name.log" >&2 || true
  fi
}
for name in "${targets[@]}"; do
  ((${#pids[@]} >= parallel)) && wait_one
  run_one "$name" &
  pids+=("$!")
  names+=("$name")
done
while ((${#pids[@]})); do wait_one; done
echo "fuzz: ${#targets[@]} targets, $((SECONDS - start)) s of fuzzing"

if ((${#failed[@]})); then
  echo "fuzz: faults found by: ${failed[*]}" >&2
  exit 1
fi
