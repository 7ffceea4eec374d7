#!/usr/bin/env bash
# Builds every target once with clang and -Wthread-safety -Werror, so the
# compiler checks which lock guards what (GUARDED_BY, REQUIRES, EXCLUDES).
# The tree in build-clang/ is for the analysis only: clang cannot encode the
# programs' texts as CP1250, so nothing built there is run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh
dir=build-clang
jobs="${JOBS:-$(nproc)}"
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DTHREAD_SAFETY_ANALYSIS=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  exit 1
fi
# Bounded like the rest of CI: a build that hangs fails instead.
timeout 1800 cmake --build "$dir" --parallel "$jobs"
