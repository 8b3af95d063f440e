#!/usr/bin/env bash
# The main job: builds and installs the programs into a temporary prefix, copies the bundled sample
# map directory to a fresh temporary directory (the checkout is never touched) and runs MAPDUPE there.
# Arguments are passed to mapdupe (for example "go"); a first argument --keep leaves the copied
# sample directory in place afterwards (everything else is removed) and says where it is.
#
# Usage: bash scripts/demo.sh [--keep] [MAPDUPE ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
keep=false
if [ "${1:-}" = "--keep" ]; then
  keep=true
  shift
fi
bash scripts/setup-debian.sh

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" >/dev/null

work=$(mktemp -d)
if $keep; then
  trap 'rm -rf "$work/prefix"; echo "Sample directory kept: $work/maps" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cmake --install build/release --prefix "$work/prefix" >/dev/null
mkdir "$work/maps"
cp samples/maps/* "$work/maps/"
# Git keeps no file dates, and MAPDUPE lists the newest map first: give the copies their dates.
bash samples/apply-dates.sh "$work/maps"
cd "$work/maps"
echo "Sample directory copied to $work/maps:"
ls
echo
"$work/prefix/bin/mapdupe" "$@"
