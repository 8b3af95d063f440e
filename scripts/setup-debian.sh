#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two lists: without an argument what building
# and running the programs needs (the main job, the package build); with --tests also what the test
# command needs besides (the test libraries, clang for the sanitizer and fuzz builds, the X server,
# terminal and browser the end-to-end tests drive, strace, lintian, bindfs for the test on a FUSE
# mount, and liburing for the parallel floor's io_uring form).
#
# Usage: bash scripts/setup-debian.sh [--tests]
set -euo pipefail

packages=(
  cmake make g++ pkg-config dpkg-dev
  libpng-dev libjpeg62-turbo-dev xplanet-images
  libsdl2-dev libx11-dev libchafa-dev
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev liburing-dev
  libxtst-dev xvfb tmux strace lintian bindfs fuse3
  chromium-headless-shell
)
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: bash scripts/setup-debian.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
