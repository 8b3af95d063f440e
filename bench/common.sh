# Sourced by the benchmark scripts: their argument preamble, the check of their programs, the
# processor they are pinned to and the reading of a result line. bench_dirs SCRIPT ARGS...: the three directories every one of them
# takes first. With fewer than three arguments it prints SCRIPT's header comment as its usage and
# exits 2; else it sets bin_dir and tool_dir (made absolute) and work (made, then absolute).
bench_dirs() {
  local script=$1
  shift
  if [ $# -lt 3 ]; then
    sed -n '2,/^[^#]/p' "$script" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
  fi
  bin_dir=$(cd "$1" && pwd)
  tool_dir=$(cd "$2" && pwd)
  mkdir -p "$3"
  work=$(cd "$3" && pwd)
}

# bench_require NAME PROGRAM...: ends the script (status 1) naming the first PROGRAM that is not an
# executable file.
bench_require() {
  local name=$1 program
  shift
  for program in "$@"; do
    [ -x "$program" ] || { echo "$name: $program is missing; build and install first" >&2; exit 1; }
  done
}

# pin: the command prefix that runs a measurement on the last processor when the system offers it
# (fewer moves, steadier figures); empty otherwise.
pin=()
if command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c $(($(nproc 2>/dev/null || echo 1) - 1)))
fi

# field NAME LINE: the value after the word NAME in a "name value name value" line.
field() { awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<<"$2"; }

# bench_min VALUE...: the least of the numbers.
bench_min() { printf '%s\n' "$@" | sort -g | head -n 1; }

# bench_made DIR COMMAND...: makes DIR once by COMMAND (which is given DIR.tmp to fill), then keeps it
# for later runs; a run cut short leaves no half-made DIR behind.
bench_made() {
  local dir=$1
  shift
  [ -d "$dir" ] && return 0
  rm -rf "$dir.tmp"
  "$@" "$dir.tmp"
  mv "$dir.tmp" "$dir"
}

# bench_archive DIR COUNT: an archive of COUNT map slots made once by gen_maps (tool_dir's).
bench_archive() {
  local dir=$1 count=$2
  make_archive() { "$tool_dir/gen_maps" "$1" "$count" >&2; }
  bench_made "$dir" make_archive
}

# bench_fresh_copy FROM TO: TO made anew as a hard-linked copy of FROM (a plain copy where links
# cannot be made), so a run that deletes or renames starts from the same files every time.
bench_fresh_copy() {
  rm -rf "$2"
  cp -al "$1" "$2" 2>/dev/null || cp -a "$1" "$2"
}

# bench_can_drop_caches: true when the page cache can be dropped (root, and the file writable).
bench_can_drop_caches() { [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; }

# bench_drop_caches: writes what is dirty to the disk and drops the page cache, the dentries and the
# inodes, as after a reboot.
bench_drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
