#!/usr/bin/env bash
# The main job: installs what building and running the programs needs, builds them without the
# tests (build/main), installs them into a temporary prefix, copies the bundled sample map directory
# to a fresh temporary directory (the checkout is never touched) and runs MAPDUPE there. Arguments
# are passed to mapdupe (for example "go"); a first argument --keep leaves the sample directory and
# the installed programs in place afterwards and says how to run them there.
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
cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DSOLMARK_TESTS=OFF >/dev/null
cmake --build build/main -j "$jobs" >/dev/null

work=$(mktemp -d)
if $keep; then
  trap 'printf "%s\n" "Kept: the sample directory $work/maps and the programs in $work/prefix/bin. Run them there with" \
    "  cd $work/maps && export PATH=$work/prefix/bin:\$PATH MANPATH=$work/prefix/share/man:" \
    "  mapdupe; sweeper; maptool list; man maptool" "and remove it all with: rm -r $work" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cmake --install build/main --prefix "$work/prefix" >/dev/null
mkdir "$work/maps"
cp samples/maps/* "$work/maps/"
# Git keeps no file dates, and MAPDUPE lists the newest map first: give the copies their dates.
bash samples/apply-dates.sh "$work/maps"
cd "$work/maps"
echo "Sample directory copied to $work/maps:"
ls
echo
"$work/prefix/bin/mapdupe" "$@"
