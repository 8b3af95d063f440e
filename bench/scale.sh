#!/usr/bin/env bash
# The whole-process scale benchmark. For each archive size it makes (once) a directory of that many
# map slots with gen_maps, then measures on it, each figure the best of several runs:
#   floor   scan_floor: only the system calls a catalogue scan needs, per map file;
#   scan    scan_probe: MAPDUPE's own catalogue scan (and the grouping after it), per map file;
#   process scan_floor as a whole process (spawn to exit), the floor of the whole-process figures;
#   mapdupe "mapdupe go" on a fresh copy of the archive: wall time and peak memory of the process;
#   sweeper "sweeper go" on another fresh copy;
#   maptool "maptool list" on the archive itself (it only reads).
# and prints one table, then the goals checked against it. Copies are hard links (the programs only
# read, rename and delete), so every run starts from the same files.
#
# Usage: bench/scale.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT...]
#   BIN_DIR   the installed programs (mapdupe, sweeper, maptool)
#   TOOL_DIR  the bench programs (gen_maps, scan_floor, scan_probe, measure)
#   WORK_DIR  where archives and copies are made; archives are kept for the next run
#   COUNT     archive sizes in map slots (default 10000 100000)
# SCALE_REPEATS (default 5) sets how many runs each figure is the best of.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
shift 3
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10000 100000)
repeats=${SCALE_REPEATS:-5}

bench_require scale.sh "$bin_dir/mapdupe" "$bin_dir/sweeper" "$bin_dir/maptool" "$tool_dir/gen_maps" "$tool_dir/scan_floor" \
  "$tool_dir/scan_probe" "$tool_dir/measure"

min() { bench_min "$@"; }

# measure_program PROGRAM OUTPUT: one "PROGRAM go" in a fresh copy; prints "seconds peak_kib".
measure_program() {
  bench_fresh_copy "$master" "$work/run"
  local line
  line=$(cd "$work/run" && "${pin[@]}" "$tool_dir/measure" "$2" "$bin_dir/$1" go)
  [ "$(field status "$line")" = 0 ] || { echo "scale.sh: $1 go failed, see $2" >&2; exit 1; }
  echo "$(field seconds "$line") $(field peak_kib "$line")"
}

rows=()
for count in "${counts[@]}"; do
  master="$work/archive-$count"
  bench_archive "$master" "$count"
  echo "scale.sh: $count slots, best of $repeats runs..." >&2

  floors=() scans=() groups=() files="" maps=""
  for _ in $(seq "$repeats"); do  # interleaved, so that both see the same machine
    line=$("${pin[@]}" "$tool_dir/scan_floor" "$master")
    floors+=("$(field per_file_us "$line")")
    line=$("${pin[@]}" "$tool_dir/scan_probe" "$master")
    scans+=("$(field per_file_us "$line")")
    groups+=("$(field group_seconds "$line")")
    files=$(field files "$line")
    maps=$(field maps "$line")
  done

  m_seconds=() m_peaks=() s_seconds=() s_peaks=() f_seconds=() l_seconds=()
  for _ in $(seq "$repeats"); do
    line=$(cd "$master" && "${pin[@]}" "$tool_dir/measure" "$work/floor-$count.out" "$tool_dir/scan_floor" .)
    f_seconds+=("$(field seconds "$line")")
    line=$(cd "$master" && "${pin[@]}" "$tool_dir/measure" "$work/maptool-$count.out" "$bin_dir/maptool" list)
    [ "$(field status "$line")" = 0 ] || { echo "scale.sh: maptool list failed, see $work/maptool-$count.out" >&2; exit 1; }
    l_seconds+=("$(field seconds "$line")")
    read -r seconds peak < <(measure_program mapdupe "$work/mapdupe-$count.out")
    m_seconds+=("$seconds") m_peaks+=("$peak")
    read -r seconds peak < <(measure_program sweeper "$work/sweeper-$count.out")
    s_seconds+=("$seconds") s_peaks+=("$peak")
  done
  rm -rf "$work/run"
  # The runs must have done the whole job: every map catalogued, every data file looked at.
  grep -Eq "^Loading map specifications +$maps( |\$)" "$work/mapdupe-$count.out" ||
    { echo "scale.sh: mapdupe did not catalogue $maps maps, see $work/mapdupe-$count.out" >&2; exit 1; }
  data_files=$(find "$master" -maxdepth 1 -name 'SOL*.DAT' | wc -l)
  found=$(awk '/SOLn.DAT file found/ { print $1 }' "$work/sweeper-$count.out")
  [ -n "$found" ] || { echo "scale.sh: sweeper wrote no summary, see $work/sweeper-$count.out" >&2; exit 1; }

  rows+=("$count $files $maps $data_files $(min "${floors[@]}") $(min "${scans[@]}") $(min "${groups[@]}") \
$(min "${m_seconds[@]}") $(min "${m_peaks[@]}") $(min "${s_seconds[@]}") $(min "${s_peaks[@]}") $found \
$(min "${f_seconds[@]}") $(min "${l_seconds[@]}")")
done

printf '%s\n' "${rows[@]}" | awk '
  function goal(what, measured, bound, ok) {
    printf "| %-62s | %-28s | %-26s | %-4s |\n", what, measured, bound, ok ? "met" : "NOT"
  }
  {
    n++; slots[n] = $1; files[n] = $2; maps[n] = $3; data[n] = $4; floor[n] = $5; scan[n] = $6
    group[n] = $7; mt[n] = $8; mp[n] = $9; st[n] = $10; sp[n] = $11; fp[n] = $13; lt[n] = $14
  }
  END {
    printf "| %7s | %7s | %8s | %8s | %5s | %8s | %8s | %9s | %5s | %8s | %9s | %5s | %8s | %9s | %5s |\n",
           "slots", "maps", "floor us", "scan us", "ratio", "group ms", "floor s", "mapdupe s", "x", "peak MiB",
           "sweeper s", "x", "peak MiB", "maptool s", "x"
    printf "|---------|---------|----------|----------|-------|----------|----------|-----------|-------|----------|-----------|-------|----------|-----------|-------|\n"
    for (i = 1; i <= n; i++) {
      printf "| %7d | %7d | %8.2f | %8.2f | %5.2f | %8.1f | %8.3f | %9.3f | %5.2f | %8.1f | %9.3f | %5.2f | %8.1f | %9.3f | %5.2f |\n",
             slots[i], maps[i], floor[i], scan[i], scan[i] / floor[i], group[i] * 1000, fp[i], mt[i],
             mt[i] / fp[i], mp[i] / 1024, st[i], st[i] / fp[i], sp[i] / 1024, lt[i], lt[i] / fp[i]
    }
    print ""
    printf "| %-62s | %-28s | %-26s | %-4s |\n", "Goal (whole processes)", "Measured", "Bound", ""
    printf "|----------------------------------------------------------------|------------------------------|----------------------------|------|\n"
    for (i = 1; i <= n; i++) {
      goal(sprintf("catalogue scan per file against the floor, %d slots", slots[i]),
           sprintf("%.2f x", scan[i] / floor[i]), "at most 1.1 x", scan[i] / floor[i] <= 1.1)
    }
    goal(sprintf("sweeper go against the whole-process floor, %d slots", slots[n]),
         sprintf("%.2f x", st[n] / fp[n]), "at most 1.0 x", st[n] / fp[n] <= 1.0)
    if (n >= 2) {
      a = n - 1; b = n
      bound = 1.1 * maps[b] / maps[a]
      g = group[b] / group[a]
      goal(sprintf("grouping time, %d against %d slots", slots[b], slots[a]), sprintf("%.1f x", g),
           sprintf("at most %.1f x (1.1 x linear)", bound), g <= bound)
      per_map = (mp[b] - mp[a]) * 1024 / (maps[b] - maps[a])
      goal(sprintf("mapdupe peak memory per added map, %d to %d slots", slots[a], slots[b]),
           sprintf("%.0f bytes", per_map), "at most 300 bytes", per_map <= 300)
      per_file = (sp[b] - sp[a]) * 1024 / (data[b] - data[a])
      goal(sprintf("sweeper peak memory per added data file, %d to %d slots", slots[a], slots[b]),
           sprintf("%.0f bytes", per_file), "at most 300 bytes", per_file <= 300)
    }
  }'
