# Sourced by the benchmark scripts. bench_dirs SCRIPT ARGS...: the three directories every one of them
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
