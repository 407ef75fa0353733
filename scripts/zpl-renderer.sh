#!/usr/bin/env bash
# Installs the offline ZPL renderer (npm package zpl-renderer-js) that the label tests render ZPL II
# streams with, into the folder given (default build/zpl-renderer). Never fatal: without it those tests
# skip and say why.
set -uo pipefail
cd "$(dirname "$0")/.."
dest="${1:-build/zpl-renderer}"
mkdir -p "$dest"
if [ -f "$dest/node_modules/zpl-renderer-js/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "zpl-renderer: npm not found; ZPL rendering tests will skip" >&2
  exit 0
fi
(cd "$dest" && [ -f package.json ] || echo '{"name":"velnori-zpl-renderer","private":true}' > package.json)
(cd "$dest" && timeout 600 npm install --no-audit --no-fund --silent zpl-renderer-js@3) \
  || echo "zpl-renderer: npm install failed; ZPL rendering tests will skip" >&2
exit 0
