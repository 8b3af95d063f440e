#!/usr/bin/env bash
# The benchmark of "maptool restore" with one FILE argument per retired map: for each count it makes
# (once) a directory of that many retired pairs MAPn.OLD and SOLn.OLD, then times
# "maptool restore --dry-run" naming every MAPn.OLD on the command line (the dry run decides every
# step as the real one does and renames nothing, so each run sees the same directory). Prints the
# best of several runs per count, the time per named file, and the goal: the time per file at the
# largest count at most 1.5 x the one at the smallest (linear, not quadratic, in the names given).
#
# Usage: bench/restore_scale.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT...]
#   BIN_DIR   the installed programs (maptool)
#   TOOL_DIR  the bench programs (measure)
#   WORK_DIR  where the directories are made and kept for the next run
#   COUNT     retired pairs (default 5000 50000)
# RESTORE_REPEATS (default 5) sets how many runs each figure is the best of.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
shift 3
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(5000 50000)
repeats=${RESTORE_REPEATS:-5}

bench_require restore_scale.sh "$bin_dir/maptool" "$tool_dir/measure"

min() { bench_min "$@"; }

rows=()
for count in "${counts[@]}"; do
  dir="$work/retired-$count"
  # Each map right before its data file, as the review retires them.
  make_retired() { mkdir -p "$1" && (cd "$1" && seq 1 "$count" | sed 's/.*/MAP&.OLD SOL&.OLD/' | xargs touch); }
  bench_made "$dir" make_retired
  mapfile -t names < <(seq 1 "$count" | sed 's/.*/MAP&.OLD/')
  echo "restore_scale.sh: $count retired pairs, best of $repeats runs..." >&2
  times=()
  for _ in $(seq "$repeats"); do
    line=$(cd "$dir" && "${pin[@]}" "$tool_dir/measure" "$work/restore-$count.out" "$bin_dir/maptool" restore \
      --dry-run "${names[@]}")
    [ "$(field status "$line")" = 0 ] || { echo "restore_scale.sh: restore failed, see $work/restore-$count.out" >&2; exit 1; }
    times+=("$(field seconds "$line")")
  done
  # Every map and its data file would come back.
  lines=$(grep -c ' would be restored to ' "$work/restore-$count.out")
  [ "$lines" = $((2 * count)) ] ||
    { echo "restore_scale.sh: $lines lines instead of $((2 * count)), see $work/restore-$count.out" >&2; exit 1; }
  rows+=("$count $(min "${times[@]}")")
done

printf '%s\n' "${rows[@]}" | awk '
  { n++; count[n] = $1; seconds[n] = $2 }
  END {
    printf "| %-13s | %9s | %12s |\n", "retired pairs", "restore s", "us per FILE"
    printf "|---------------|-----------|--------------|\n"
    for (i = 1; i <= n; i++) printf "| %13d | %9.3f | %12.2f |\n", count[i], seconds[i], seconds[i] / count[i] * 1e6
    if (n >= 2) {
      r = (seconds[n] / count[n]) / (seconds[1] / count[1])
      print ""
      printf "| %-55s | %-10s | %-13s | %-4s |\n", "Goal", "Measured", "Bound", ""
      printf "|---------------------------------------------------------|------------|---------------|------|\n"
      printf "| %-55s | %-10s | %-13s | %-4s |\n",
             sprintf("restore time per FILE, %d against %d pairs", count[n], count[1]), sprintf("%.2f x", r),
             "at most 1.5 x", r <= 1.5 ? "met" : "NOT"
    }
  }'
