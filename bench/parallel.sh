#!/usr/bin/env bash
# The scan that reads ahead on several threads, against the file system's floors, warm and cold.
# For each archive size (made once, as scale.sh makes it) and each cache state it measures, each
# figure the best of several runs, every program as a whole process (measure):
#   floor      scan_floor: the scan's system calls, one file at a time;
#   par floor  scan_floor_parallel with PARALLEL_FLOOR_THREADS (default 16) threads: the same calls
#              from many threads at once;
#   mapdupe    "mapdupe go" on a fresh hard-linked copy of the archive;
#   maptool    "maptool list" on the archive itself (it only reads);
#   jdupes     "jdupes -q ." on the archive, where jdupes is installed (a byte-comparing duplicate
#              finder: it reads every byte of the files that could be duplicates).
# Warm: the archive read once before, so the page cache holds it. Cold: the page cache, dentries and
# inodes dropped right before each run (as root only; otherwise the cold rows say why they are
# missing). Then, warm, the programs on 1 and 2 processors (taskset -c 0, -c 0,1): on one, the scan
# reads with no other thread, the path of a machine without spare processors. Last, at the largest
# size, the parallel floor's reads from threads against io_uring, warm and cold.
# Prints the tables and the goals checked against them.
#
# Usage: bench/parallel.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT...]
#   BIN_DIR   the installed programs (mapdupe, maptool)
#   TOOL_DIR  the bench programs (gen_maps, scan_floor, scan_floor_parallel, measure)
#   WORK_DIR  where archives and copies are made; archives are kept for the next run
#   COUNT     archive sizes in map slots (default 10000 100000)
# PARALLEL_REPEATS (default 5) and PARALLEL_COLD_REPEATS (default 3) set how many runs each warm and
# each cold figure is the best of.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
shift 3
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10000 100000)
repeats=${PARALLEL_REPEATS:-5}
cold_repeats=${PARALLEL_COLD_REPEATS:-3}
floor_threads=${PARALLEL_FLOOR_THREADS:-16}

bench_require parallel.sh "$bin_dir/mapdupe" "$bin_dir/maptool" "$tool_dir/gen_maps" "$tool_dir/scan_floor" \
  "$tool_dir/scan_floor_parallel" "$tool_dir/measure"
jdupes=$(command -v jdupes || true)
cold=yes
bench_can_drop_caches || cold=""

# run CACHE PREFIX... -- PROGRAM ARGS...: one whole process in the archive (for mapdupe, in a fresh
# copy), the cache dropped first when CACHE is cold; prints its seconds.
run() {
  local cache=$1 name=$2
  shift 2
  local prefix=()
  while [ "$1" != -- ]; do prefix+=("$1"); shift; done
  shift
  local dir=$master
  if [ "$name" = mapdupe ]; then
    bench_fresh_copy "$master" "$work/run"
    dir=$work/run
  fi
  [ "$cache" = cold ] && bench_drop_caches
  local line
  line=$(cd "$dir" && "${prefix[@]}" "$tool_dir/measure" "$work/$name-$count.out" "$@")
  [ "$(field status "$line")" = 0 ] || { echo "parallel.sh: $name failed, see $work/$name-$count.out" >&2; exit 1; }
  field seconds "$line"
}

declare -A best
# measure_set CACHE TIMES PREFIX...: the best of TIMES of each program, interleaved, into best[].
measure_set() {
  local cache=$1 times=$2
  shift 2
  local prefix=("$@" --)
  local -A runs=()
  for _ in $(seq "$times"); do
    runs[floor]+="$(run "$cache" floor "${prefix[@]}" "$tool_dir/scan_floor" .) "
    runs[par]+="$(run "$cache" par "${prefix[@]}" "$tool_dir/scan_floor_parallel" . "$floor_threads") "
    runs[mapdupe]+="$(run "$cache" mapdupe "${prefix[@]}" "$bin_dir/mapdupe" go) "
    runs[maptool]+="$(run "$cache" maptool "${prefix[@]}" "$bin_dir/maptool" list) "
    [ -n "$jdupes" ] && runs[jdupes]+="$(run "$cache" jdupes "${prefix[@]}" "$jdupes" -q .) "
  done
  local key
  for key in "${!runs[@]}"; do
    # shellcheck disable=SC2086  # the runs are words on purpose
    best[$cache-$count-$key]=$(bench_min ${runs[$key]})
  done
  rm -rf "$work/run"
}

rows=() few=()
for count in "${counts[@]}"; do
  master="$work/archive-$count"
  bench_archive "$master" "$count"
  maps=$(find "$master" -maxdepth 1 -name 'MAP*.EGA' | wc -l)
  echo "parallel.sh: $count slots, warm, best of $repeats..." >&2
  "$tool_dir/scan_floor" "$master" >/dev/null  # the cache holds the archive from here on
  measure_set warm "$repeats"
  row="$count $maps warm ${best[warm-$count-floor]} ${best[warm-$count-par]} ${best[warm-$count-mapdupe]}"
  rows+=("$row ${best[warm-$count-maptool]} ${best[warm-$count-jdupes]:--}")
  if [ -n "$cold" ]; then
    echo "parallel.sh: $count slots, cold, best of $cold_repeats..." >&2
    measure_set cold "$cold_repeats"
    row="$count $maps cold ${best[cold-$count-floor]} ${best[cold-$count-par]} ${best[cold-$count-mapdupe]}"
    rows+=("$row ${best[cold-$count-maptool]} ${best[cold-$count-jdupes]:--}")
  fi
  if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
    echo "parallel.sh: $count slots, warm, on 1 and 2 processors, best of $repeats..." >&2
    for cpus in 0 0,1; do
      "$tool_dir/scan_floor" "$master" >/dev/null
      measure_set warm "$repeats" taskset -c "$cpus"
      few+=("$count $maps $cpus ${best[warm-$count-floor]} ${best[warm-$count-mapdupe]} ${best[warm-$count-maptool]}")
    done
  fi
done

# Threads against io_uring at the largest size: the same reads from threads, or with as many files
# in flight through io_uring (where scan_floor_parallel was built with liburing).
uring=()
if "$tool_dir/scan_floor_parallel" "$master" 1 uring >/dev/null 2>&1; then
  echo "parallel.sh: $count slots, threads against io_uring..." >&2
  for cache in warm ${cold:+cold}; do
    times=$repeats
    [ "$cache" = cold ] && times=$cold_repeats
    for way in "4 threads" "16 threads" "16 uring" "256 uring"; do
      read -r depth mode <<<"$way"
      runs=()
      for _ in $(seq "$times"); do
        [ "$cache" = cold ] && bench_drop_caches
        line=$("$tool_dir/scan_floor_parallel" "$master" "$depth" "$mode")
        runs+=("$(field seconds "$line")")
      done
      uring+=("$cache $mode $depth $(bench_min "${runs[@]}")")
    done
  done
fi

echo "Processors: $(nproc); parallel floor: $floor_threads threads; jdupes: ${jdupes:+installed}${jdupes:-not installed}"
[ -n "$cold" ] || echo "Cold runs skipped: dropping the page cache needs root."
echo
printf '%s\n' "${rows[@]}" | awk -v bound_procs="$(nproc)" -v jd="${jdupes:+yes}" '
  function goal(what, measured, bound, ok) {
    printf "| %-60s | %-10s | %-32s | %-4s |\n", what, measured, bound, ok ? "met" : "NOT"
  }
  {
    n++; slots[n] = $1; maps[n] = $2; cache[n] = $3; fl[n] = $4; par[n] = $5; md[n] = $6; mt[n] = $7; jd_s[n] = $8
  }
  END {
    printf "| %7s | %7s | %5s | %8s | %11s | %9s | %7s | %7s | %9s | %7s | %7s | %8s |\n", "slots", "maps", "cache",
           "floor s", "par floor s", "mapdupe s", "x floor", "x par", "maptool s", "x floor", "x par", "jdupes s"
    printf "|---------|---------|-------|----------|-------------|-----------|---------|---------|-----------|---------|---------|----------|\n"
    for (i = 1; i <= n; i++) {
      printf "| %7d | %7d | %5s | %8.3f | %11.3f | %9.3f | %7.2f | %7.2f | %9.3f | %7.2f | %7.2f | %8s |\n",
             slots[i], maps[i], cache[i], fl[i], par[i], md[i], md[i] / fl[i], md[i] / par[i], mt[i], mt[i] / fl[i],
             mt[i] / par[i], jd_s[i] == "-" ? "-" : sprintf("%.3f", jd_s[i])
    }
    print ""
    printf "| %-60s | %-10s | %-32s | %-4s |\n", "Goal (read-ahead)", "Measured", "Bound", ""
    printf "|--------------------------------------------------------------|------------|----------------------------------|------|\n"
    for (i = 1; i <= n; i++) {
      if (slots[i] != slots[n]) continue
      if (cache[i] == "warm" && bound_procs >= 4) {
        goal(sprintf("warm, mapdupe go against the floor, %d slots", slots[i]), sprintf("%.2f x", md[i] / fl[i]),
             "at most 0.6 x", md[i] / fl[i] <= 0.6)
        goal(sprintf("warm, maptool list against the floor, %d slots", slots[i]), sprintf("%.2f x", mt[i] / fl[i]),
             "at most 0.8 x", mt[i] / fl[i] <= 0.8)
      }
      if (cache[i] == "cold") {
        goal(sprintf("cold, mapdupe go against the parallel floor, %d slots", slots[i]),
             sprintf("%.2f x", md[i] / par[i]), "at most 1.5 x", md[i] / par[i] <= 1.5)
        goal(sprintf("cold, maptool list against the parallel floor, %d slots", slots[i]),
             sprintf("%.2f x", mt[i] / par[i]), "at most 1.5 x", mt[i] / par[i] <= 1.5)
        goal(sprintf("cold, mapdupe go against the floor, %d slots", slots[i]), sprintf("%.2f x", md[i] / fl[i]),
             "at most 0.3 x", md[i] / fl[i] <= 0.3)
        goal(sprintf("cold, maptool list against the floor, %d slots", slots[i]), sprintf("%.2f x", mt[i] / fl[i]),
             "at most 0.3 x", mt[i] / fl[i] <= 0.3)
      }
    }
  }'
if [ ${#few[@]} -gt 0 ]; then
  echo
  printf '%s\n' "${few[@]}" | awk '
    function goal(what, measured, bound, ok) {
      printf "| %-60s | %-10s | %-32s | %-4s |\n", what, measured, bound, ok ? "met" : "NOT"
    }
    {
      n++; slots[n] = $1; maps[n] = $2; cpus[n] = $3; fl[n] = $4; md[n] = $5; mt[n] = $6
    }
    END {
      printf "| %7s | %7s | %-11s | %8s | %9s | %7s | %9s | %7s |\n", "slots", "maps", "processors", "floor s",
             "mapdupe s", "x floor", "maptool s", "x floor"
      printf "|---------|---------|-------------|----------|-----------|---------|-----------|---------|\n"
      for (i = 1; i <= n; i++) {
        printf "| %7d | %7d | %-11s | %8.3f | %9.3f | %7.2f | %9.3f | %7.2f |\n", slots[i], maps[i],
               cpus[i] == "0" ? "1 (-c 0)" : "2 (-c 0,1)", fl[i], md[i], md[i] / fl[i], mt[i], mt[i] / fl[i]
      }
      print ""
      printf "| %-60s | %-10s | %-32s | %-4s |\n", "Goal (few processors)", "Measured", "Bound", ""
      printf "|--------------------------------------------------------------|------------|----------------------------------|------|\n"
      for (i = 2; i <= n; i++) {
        if (cpus[i] != "0,1" || cpus[i - 1] != "0" || slots[i] != slots[i - 1]) continue
        goal(sprintf("2 processors, mapdupe go against 1, %d slots", slots[i]), sprintf("%.2f x", md[i] / md[i - 1]),
             "at most 1.0 x (sequential path)", md[i] <= md[i - 1])
        goal(sprintf("2 processors, maptool list against 1, %d slots", slots[i]), sprintf("%.2f x", mt[i] / mt[i - 1]),
             "at most 1.0 x (sequential path)", mt[i] <= mt[i - 1])
      }
    }'
fi
if [ ${#uring[@]} -gt 0 ]; then
  echo
  printf '| %-5s | %-8s | %-17s | %9s |\n' "cache" "way" "threads or depth" "seconds"
  printf '|-------|----------|-------------------|-----------|\n'
  for row in "${uring[@]}"; do
    read -r cache mode depth seconds <<<"$row"
    printf '| %-5s | %-8s | %17s | %9.3f |\n' "$cache" "$mode" "$depth" "$seconds"
  done
fi
