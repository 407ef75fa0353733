#!/usr/bin/env bash
# Installs what the agent needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORI_TESTS=OFF -DVELNORI_BENCH=OFF
cmake --build build --target velnori-printer
# Without a display (a server, a container, an SSH session) the agent draws its window off screen by itself.
exec ./build/velnori-printer
