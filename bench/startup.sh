#!/usr/bin/env bash
# The start-up benchmark: whole processes on an empty directory, where the programs do nothing but
# start, look and end. Each round runs, interleaved so that all see the same machine: the floor,
# "mapdupe go", "sweeper go" and "maptool list", each timed by measure (spawn to exit). Prints one
# table of the medians with each program's ratio to the floor, and the goal (start-up at most 1.2 x
# the floor).
#
# The floor is a C++ program that prints one line: scan_floor on the empty directory is one (linked
# with the C++ runtime as the programs are, it lists the directory, finds nothing and prints its one
# line), so it stays the floor here as in the scan's tables.
#
# Usage: bench/startup.sh BIN_DIR TOOL_DIR WORK_DIR
#   BIN_DIR   the installed programs (mapdupe, sweeper, maptool)
#   TOOL_DIR  the bench programs (scan_floor, measure)
#   WORK_DIR  where the empty directory and the transcripts go
# STARTUP_RUNS (default 15) sets how many rounds the medians are taken over.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
runs=${STARTUP_RUNS:-15}

bench_require startup.sh "$bin_dir/mapdupe" "$bin_dir/sweeper" "$bin_dir/maptool" "$tool_dir/scan_floor" \
  "$tool_dir/measure"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

empty="$work/empty"
rm -rf "$empty"
mkdir -p "$empty"
names=(floor mapdupe sweeper maptool)
commands=("$tool_dir/scan_floor $empty" "$bin_dir/mapdupe go" "$bin_dir/sweeper go" "$bin_dir/maptool list")
declare -A seconds
echo "startup.sh: $runs rounds..." >&2
for _ in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086  # the commands are words on purpose
    line=$(cd "$empty" && "${pin[@]}" "$tool_dir/measure" "$work/${names[$i]}.out" ${commands[$i]})
    [ "$(field status "$line")" = 0 ] || { echo "startup.sh: ${names[$i]} failed, see $work/${names[$i]}.out" >&2; exit 1; }
    seconds[${names[$i]}]+="$(field seconds "$line") "
  done
done
# Nothing may be left behind in the directory the programs ran in.
[ -z "$(ls -A "$empty")" ] || { echo "startup.sh: the programs left files in $empty" >&2; exit 1; }

# shellcheck disable=SC2086
floor=$(median ${seconds[floor]})
printf '| %-22s | %9s | %7s | %-14s | %-4s |\n' "Start-up (empty dir)" "median ms" "x floor" "Bound" ""
printf '|------------------------|-----------|---------|----------------|------|\n'
printf '| %-22s | %9.2f | %7s | %-14s | %-4s |\n' "floor (scan_floor)" "$(awk -v s="$floor" 'BEGIN { print s * 1000 }')" "1.00" "" ""
for i in 1 2 3; do
  name=${names[$i]}
  # shellcheck disable=SC2086
  m=$(median ${seconds[$name]})
  read -r ms ratio verdict < <(awk -v s="$m" -v f="$floor" \
    'BEGIN { r = s / f; printf "%.2f %.2f %s\n", s * 1000, r, r <= 1.2 ? "met" : "NOT" }')
  label="$name go"
  [ "$name" = maptool ] && label="maptool list"
  printf '| %-22s | %9s | %7s | %-14s | %-4s |\n' "$label" "$ms" "$ratio" "at most 1.2 x" "$verdict"
done
