#!/usr/bin/env bash
# Takes the pictures in docs/ again from the real programs on a private Xvfb,
# one of them under openbox (builds them first, in build/ like ./run).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh run test
mkdir -p build
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >build/configure.log 2>&1; then
  cat build/configure.log >&2
  exit 1
fi
cmake --build build --parallel "${JOBS:-$(nproc)}" --target ostrevan pelluric windows_dialog_preview
python3 tools/screenshots.py \
  --ostrevan build/server/ostrevan --pelluric build/client/pelluric \
  --preview build/platform/posix_qt/user/tests/windows_dialog_preview \
  --out docs
