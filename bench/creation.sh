#!/usr/bin/env bash
# Creation into a large directory: "maptool export" of 100 maps into an empty directory and into one
# of COUNT other files, once as one command of 100 maps and once as 100 commands of one map each.
# Each figure is the best of CREATION_REPEATS (default 3) runs. The goal: the large directory within
# 2x the empty one, for both forms: each new file costs its own work and no reading of the whole
# directory (one reading per process at most).
#
# Usage: bench/creation.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT]   (COUNT default 100000)
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
count=${4:-100000}
repeats=${CREATION_REPEATS:-3}
bench_require creation.sh "$bin_dir/maptool"

maps="$work/creation-maps"
make_maps() {
  mkdir "$1" && (cd "$1" && "$bin_dir/maptool" make -r ega 1 >/dev/null && rm SOL1.DAT &&
    for ((i = 2; i <= 100; i++)); do cp MAP1.EGA "MAP$i.EGA"; done)
}
bench_made "$maps" make_maps
large="$work/creation-large-$count"
make_large() { mkdir "$1" && (cd "$1" && for ((i = 1; i <= count; i++)); do : >"SOL$i.DAT"; done); }
bench_made "$large" make_large
empty="$work/creation-empty"
mkdir -p "$empty"
map_list=()
for ((i = 1; i <= 100; i++)); do map_list+=("$maps/MAP$i.EGA"); done

now() { date +%s%N; }

# Prints the wall seconds of the 100 exports into directory $1: "one" command or "each" alone.
run() {
  local dir=$1 form=$2 start end
  rm -f "$dir"/MAP*.png
  start=$(now)
  if [ "$form" = one ]; then
    "${pin[@]}" "$bin_dir/maptool" export "${map_list[@]}" --png "$dir/" >/dev/null
  else
    for map in "${map_list[@]}"; do "${pin[@]}" "$bin_dir/maptool" export "$map" --png "$dir/" >/dev/null; done
  fi
  end=$(now)
  rm -f "$dir"/MAP*.png
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

best() {
  local least="" seconds
  for ((r = 0; r < repeats; r++)); do
    seconds=$(run "$1" "$2")
    if [ -z "$least" ] || awk -v a="$seconds" -v b="$least" 'BEGIN { exit !(a < b) }'; then least=$seconds; fi
  done
  echo "$least"
}

printf '| %-28s | %8s | %8s | %6s | %-7s |\n' "100 exports" "empty s" "$count s" "x" "2 x"
printf '|%s|%s|%s|%s|%s|\n' "------------------------------" "----------" "----------" "--------" "---------"
for form in one each; do
  quiet=$(best "$empty" "$form")
  loaded=$(best "$large" "$form")
  ratio=$(awk -v a="$loaded" -v b="$quiet" 'BEGIN { printf "%.2f", a / b }')
  verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 2.0 ? "met" : "NOT") }')
  label=$([ "$form" = one ] && echo "one command of 100 maps" || echo "100 commands of one map")
  printf '| %-28s | %8s | %8s | %6s | %-7s |\n' "$label" "$quiet" "$loaded" "$ratio" "$verdict"
done
