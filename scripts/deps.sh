#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing; with
# --tests also those every test needs (scripts/test.sh): the tests that
# start the game under an X server of their own (tests/app/) run Xvfb
# (xvfb), play the game with xdotool and read the screen with xwd
# (x11-apps); without them they skip or fail.
# Usage: deps.sh [--tests]
set -euo pipefail
packages=(cmake ninja-build g++ clang jq lld lld-16 pkg-config clang-format libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev)
if [ "${1:-}" = --tests ]; then
  packages+=(xvfb xdotool x11-apps)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
