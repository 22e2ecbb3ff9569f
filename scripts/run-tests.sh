#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Window tests run on Qt's
# offscreen platform, so no display is needed. Extra arguments go to cmake, e.g.
# -DJOBCOLLECTOR_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Two test processes a core: many cases wait on local servers, time-outs and the window's event
# loop rather than on the processor.
ctest --test-dir build --output-on-failure -j"$((2 * $(nproc)))"
