#!/usr/bin/env bash
# Installs the Debian 12 packages the agent needs to build and run; "test" adds what the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

build_pkgs=(cmake ninja-build pkg-config g++ qt6-base-dev qt6-serialport-dev
  libqrencode-dev libcups2-dev libcurl4-openssl-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  fonts-liberation fonts-dejavu-core qt6-translations-l10n
  # The print service itself and its commands (lpstat, lpadmin): a fresh Debian without a desktop has neither.
  cups cups-client
  # What the README's own lines run on the agent's machine: curl sends the commands and checks, python3 serves the
  # examples' data, socat stands in for a label printer, desktop-file-validate checks the autostart entry. These
  # are optional on Debian 12; so are, on a minimal system (a container), the commands of its other lines: pgrep
  # and pkill, ss, less, and systemd's systemctl and systemd-analyze for the service.
  curl python3 socat desktop-file-utils procps iproute2 less systemd)
# libxcb1-dev: a test closes the agent's window on an X server of its own (Xvfb) as a window manager does.
test_pkgs=(printer-driver-cups-pdf poppler-utils zbar-tools xvfb xauth locales libxcb1-dev
  clang libclang-rt-14-dev libbenchmark-dev libxml2-dev openssl
  # A real browser loads the README's web-page example from another origin of the machine.
  chromium)

pkgs=("${build_pkgs[@]}")
[ "${1:-}" = "test" ] && pkgs+=("${test_pkgs[@]}")

missing=()
# Node.js with npm (for the ZPL renderer of the label tests): a machine may already carry a Node.js build that
# bundles npm and conflicts with Debian's npm package, so Debian's are asked for only when there is no npm at all.
if [ "${1:-}" = "test" ] && ! command -v npm >/dev/null 2>&1; then
  pkgs+=(nodejs npm)
fi
for p in "${pkgs[@]}"; do
  LC_ALL=C dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
