#!/usr/bin/env bash
# The whole-process scale benchmark. For each archive size it makes (once) a directory of that many
# map slots with gen_maps, then measures on it, each figure the best of several runs:
#   floor   scan_floor: only the system calls a catalogue scan needs, per map file;
#   scan    scan_probe: MAPDUPE's own catalogue scan (and the grouping after it), per map file;
#   mapdupe "mapdupe go" on a fresh copy of the archive: wall time and peak memory of the process;
#   sweeper "sweeper go" on another fresh copy.
# and prints one table, then the goals checked against it. Copies are hard links (the programs only
# read, rename and delete), so every run starts from the same files.
#
# Usage: bench/scale.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT...]
#   BIN_DIR   the installed programs (mapdupe, sweeper)
#   TOOL_DIR  the bench programs (gen_maps, scan_floor, scan_probe, measure)
#   WORK_DIR  where archives and copies are made; archives are kept for the next run
#   COUNT     archive sizes in map slots (default 1000 10000 100000)
# SCALE_REPEATS (default 5) sets how many runs each figure is the best of.
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
bin_dir=$(cd "$1" && pwd)
tool_dir=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
shift 3
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000 10000 100000)
repeats=${SCALE_REPEATS:-5}

for program in "$bin_dir/mapdupe" "$bin_dir/sweeper" "$tool_dir/gen_maps" "$tool_dir/scan_floor" \
  "$tool_dir/scan_probe" "$tool_dir/measure"; do
  [ -x "$program" ] || { echo "scale.sh: $program is missing; build and install first" >&2; exit 1; }
done

# Runs pinned to one processor when the system offers it: fewer moves, steadier figures.
pin=()
if command -v taskset >/dev/null 2>&1; then
  cpus=$(nproc 2>/dev/null || echo 1)
  pin=(taskset -c $((cpus - 1)))
fi

# field NAME LINE: the value after the word NAME in a "name value name value" line.
field() { awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<<"$2"; }
min() { printf '%s\n' "$@" | sort -g | head -n 1; }

fresh_copy() {
  rm -rf "$work/run"
  cp -al "$1" "$work/run" 2>/dev/null || cp -a "$1" "$work/run"
}

# measure_program PROGRAM OUTPUT: one "PROGRAM go" in a fresh copy; prints "seconds peak_kib".
measure_program() {
  fresh_copy "$master"
  local line
  line=$(cd "$work/run" && "${pin[@]}" "$tool_dir/measure" "$2" "$bin_dir/$1" go)
  [ "$(field status "$line")" = 0 ] || { echo "scale.sh: $1 go failed, see $2" >&2; exit 1; }
  echo "$(field seconds "$line") $(field peak_kib "$line")"
}

rows=()
for count in "${counts[@]}"; do
  master="$work/archive-$count"
  if [ ! -e "$master.done" ]; then
    rm -rf "$master"
    "$tool_dir/gen_maps" "$master" "$count" >&2
    touch "$master.done"
  fi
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

  m_seconds=() m_peaks=() s_seconds=() s_peaks=()
  for _ in $(seq "$repeats"); do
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
$(min "${m_seconds[@]}") $(min "${m_peaks[@]}") $(min "${s_seconds[@]}") $(min "${s_peaks[@]}") $found")
done

printf '%s\n' "${rows[@]}" | awk '
  {
    n++; slots[n] = $1; files[n] = $2; maps[n] = $3; data[n] = $4; floor[n] = $5; scan[n] = $6
    group[n] = $7; mt[n] = $8; mp[n] = $9; st[n] = $10; sp[n] = $11
  }
  END {
    printf "| %7s | %7s | %9s | %9s | %6s | %8s | %9s | %8s | %8s | %9s | %8s | %8s |\n", "slots", "maps",
           "floor us", "scan us", "ratio", "group ms", "mapdupe s", "us/map", "peak MiB", "sweeper s",
           "us/file", "peak MiB"
    printf "|---------|---------|-----------|-----------|--------|----------|-----------|----------|----------|-----------|----------|----------|\n"
    for (i = 1; i <= n; i++) {
      printf "| %7d | %7d | %9.2f | %9.2f | %6.2f | %8.1f | %9.3f | %8.1f | %8.1f | %9.3f | %8.1f | %8.1f |\n",
             slots[i], maps[i], floor[i], scan[i], scan[i] / floor[i], group[i] * 1000, mt[i],
             mt[i] * 1e6 / maps[i], mp[i] / 1024, st[i], st[i] * 1e6 / data[i], sp[i] / 1024
    }
    print ""
    printf "| %-62s | %-28s | %-26s | %-4s |\n", "Goal (whole processes)", "Measured", "Bound", ""
    printf "|----------------------------------------------------------------|------------------------------|----------------------------|------|\n"
    worst = 0
    for (i = 1; i <= n; i++) if (scan[i] / floor[i] > worst) worst = scan[i] / floor[i]
    printf "| %-62s | %-28s | %-26s | %-4s |\n", "catalogue scan per file against the floor, worst size",
           sprintf("%.2f x", worst), "at most 1.5 x", worst <= 1.5 ? "met" : "NOT"
    if (n >= 2) {
      a = n - 1; b = n
      g = (mt[b] / maps[b]) / (mt[a] / maps[a])
      printf "| %-62s | %-28s | %-26s | %-4s |\n",
             sprintf("mapdupe go time per map, %d against %d slots", slots[b], slots[a]), sprintf("%.2f x", g),
             "linear (at most 1.5 x)", g <= 1.5 ? "met" : "NOT"
      g = (st[b] / data[b]) / (st[a] / data[a])
      printf "| %-62s | %-28s | %-26s | %-4s |\n",
             sprintf("sweeper go time per file, %d against %d slots", slots[b], slots[a]), sprintf("%.2f x", g),
             "linear (at most 1.5 x)", g <= 1.5 ? "met" : "NOT"
      g = (group[b] / maps[b]) / (group[a] / maps[a])
      printf "| %-62s | %-28s | %-26s | %-4s |\n",
             sprintf("grouping time per map, %d against %d slots", slots[b], slots[a]), sprintf("%.2f x", g),
             "linear (at most 3 x)", g <= 3 ? "met" : "NOT"
      per_map = (mp[n] - mp[1]) * 1024 / (maps[n] - maps[1])
      printf "| %-62s | %-28s | %-26s | %-4s |\n", sprintf("mapdupe peak memory per added map, %d to %d slots",
             slots[1], slots[n]), sprintf("%.0f bytes", per_map), "a few hundred (<= 500)",
             per_map <= 500 ? "met" : "NOT"
      per_file = (sp[n] - sp[1]) * 1024 / (data[n] - data[1])
      printf "| %-62s | %-28s | %-26s | %-4s |\n", sprintf("sweeper peak memory per added data file, %d to %d slots",
             slots[1], slots[n]), sprintf("%.0f bytes", per_file), "a few hundred (<= 500)",
             per_file <= 500 ? "met" : "NOT"
    }
  }'
