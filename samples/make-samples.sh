#!/usr/bin/env bash
# Regenerates the bundled sample map directory samples/maps and its date list samples/dates.txt with
# maptool from the Earth picture (maptool's default, Debian's xplanet-images earth.jpg).
#   bash samples/make-samples.sh MAPTOOL           rewrite samples/maps and samples/dates.txt
#   bash samples/make-samples.sh --check MAPTOOL   only compare; exit status 1 when they differ
# MAPTOOL is the maptool program to use (for example build/release/tools/maptool/maptool).
set -euo pipefail

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--check] MAPTOOL" >&2
  exit 2
fi
maptool=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# A maptool of a build tree (BUILD/tools/maptool/maptool) decodes the picture with the codec plug-in
# of that tree's plug-in directory.
for dir in "$(dirname "$maptool")"/../../lib/*/solmark-tools; do
  [ -z "${SOLMARK_PLUGIN_DIR:-}" ] && [ -e "$dir/libsolmark-codec.so" ] && SOLMARK_PLUGIN_DIR=$(realpath "$dir") && export SOLMARK_PLUGIN_DIR
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/maps"
echo "# The intended date of each sample file (local time); samples/apply-dates.sh applies them." >"$work/dates.txt"

# make NUMBER DATE TIME MAPTOOL-OPTIONS...: one map and its data file, with their date recorded.
make() {
  local number=$1 date=$2 time=$3
  shift 3
  "$maptool" make -C "$work/maps" --date "${date}T${time}" "$@" "$number" >/dev/null
  printf 'MAP%s.EGA %s %s\nSOL%s.DAT %s %s\n' "$number" "$date" "$time" "$number" "$date" "$time" \
    >>"$work/dates.txt"
}

# The same world view at three resolutions and dates.
make 1 1994-07-01 09:30:00 -r svga -g 30 -t "World"
make 2 1994-05-12 14:10:00 -r vga -g 30 -t "World"
make 3 1993-11-03 16:44:00 -r ega -g 30 -t "World"
# The world in the second palette (option E): a group of its own.
make 4 1994-02-14 11:00:00 -r ega -o E -t "World relief"
make 12 1994-06-20 10:16:00 -r vga -o E -t "World relief"
# The Arctic twice at one resolution: the two differ only in their titles (and dates).
make 5 1994-03-10 08:20:00 -r vga -p polar -k 0,90,120,90 -g 30 -t "Arctic"
make 6 1994-04-02 13:06:00 -r vga -p polar -k 0,90,120,90 -g 30 -t "North polar region"
# Europe: 50.01 and 50.04 are the same tenth (a group); 50.06 is the next tenth, a near miss.
make 7 1994-06-30 17:40:00 -r svga -p ortho -k 50.01,10,95,0 -g 15 -s "SOLMARK SAMPLE" -t "Europe"
make 8 1993-12-01 12:00:00 -r ega -p ortho -k 50.04,10,95,0 -g 15 -t "Europe"
make 9 1994-01-15 10:00:00 -r vga -p ortho -k 50.06,10,95,0 -g 15 -t "Europe"
# Maps without duplicates.
make 10 1994-05-01 15:30:00 -r svga -p equiaz -k 40,-100 -g 30 -t "World from Kansas"
make 11 1993-10-20 09:00:00 -r ega -p polar -k 0,-90,120,90 -g 30 -t "Antarctica"
# A data file whose map is gone: SWEEPER's work.
make 13 1993-09-09 18:00:00 -r vga -k -160,0,120,90 -g 30 -t "Pacific"
rm "$work/maps/MAP13.EGA"
sed -i '/^MAP13\.EGA /d' "$work/dates.txt"

if $check; then
  if diff -r "$here/maps" "$work/maps" >/dev/null && cmp -s "$here/dates.txt" "$work/dates.txt"; then
    echo "samples/maps and samples/dates.txt are up to date"
    exit 0
  fi
  echo "samples/maps or samples/dates.txt differ from what $0 makes; rerun it without --check" >&2
  exit 1
fi
find "$here/maps" -maxdepth 1 -type f \( -name 'MAP*.EGA' -o -name 'SOL*.DAT' \) -delete
cp -p "$work/maps"/* "$here/maps/"
cp "$work/dates.txt" "$here/dates.txt"
echo "wrote $(ls "$here/maps" | wc -l) files to samples/maps and their dates to samples/dates.txt"
