#!/usr/bin/env bash
# Installs what the agent needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORI_TESTS=OFF -DVELNORI_BENCH=OFF
cmake --build build --target velnori-printer
# A machine without a display (a server, a container, an SSH session) still runs the agent: its window is
# then drawn off screen and the command server works the same.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: starting the agent with QT_QPA_PLATFORM=offscreen" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/velnori-printer
