#!/usr/bin/env bash
# Builds the Windows programs, ostrevan.exe and pelluric.exe (32-bit, GUI,
# statically linked), with the MinGW-w64 cross toolchain, and zips them:
#
#   tools/build-windows.sh [DIR]     (default DIR: build-windows)
#
# The programs land in DIR/server/ostrevan.exe and DIR/client/pelluric.exe,
# the zip in DIR/ostrevan-pelluric-VERSION-win32.zip. Installs the toolchain
# first when it is missing (tools/install-deps.sh windows). JOBS sets the
# parallelism.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir="${1:-build-windows}"
jobs="${JOBS:-$(nproc)}"

tools/install-deps.sh windows

cmake -S . -B "$dir" --toolchain cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
cmake --build "$dir" --parallel "$jobs"
(cd "$dir" && cpack -G ZIP >/dev/null)
ls "$dir"/server/ostrevan.exe "$dir"/client/pelluric.exe "$dir"/ostrevan-pelluric-*-win32.zip
