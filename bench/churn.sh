#!/usr/bin/env bash
# Lookups while another process changes the directory: "sweeper go" over an archive of COUNT map
# slots (every data file's map is looked up in other letters), once in a quiet directory and once
# while churn creates or removes a file every 5 ms; then two "sweeper go" at once over COUNT
# orphans, against one alone. Each figure is the best of CHURN_REPEATS (default 3) runs on a fresh
# hard-linked copy. The goal: the runs under a writer within 3x of the quiet ones.
#
# Usage: bench/churn.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT]   (COUNT default 20000)
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
count=${4:-20000}
repeats=${CHURN_REPEATS:-3}

archive="$work/churn-archive-$count"
bench_archive "$archive" "$count"
orphans="$work/churn-orphans-$count"
make_orphans() { mkdir "$1" && (cd "$1" && for ((i = 1; i <= count; i++)); do : >"SOL$i.DAT"; done); }
bench_made "$orphans" make_orphans

# Prints the wall seconds of "sweeper go" on a fresh copy of $1; with $2 = churn a writer runs
# meanwhile, with $2 = pair a second sweeper runs over the same copy at once.
run() {
  local copy="$work/churn-run"
  rm -rf "$copy"
  cp -al "$1" "$copy"
  local helper=""
  case "$2" in
    churn) "$tool_dir/churn" "$copy" 5 & helper=$! ;;
    pair) (cd "$copy" && "$bin_dir/sweeper" go >/dev/null 2>&1) & helper=$! ;;
  esac
  local line
  line=$(cd "$copy" && "$tool_dir/measure" "$work/churn-out.txt" "$bin_dir/sweeper" go)
  if [ -n "$helper" ]; then
    if [ "$2" = churn ]; then kill "$helper"; fi
    wait "$helper" 2>/dev/null || true
  fi
  rm -rf "$copy"
  echo "$line" | awk '{print $2}'
}

best() {
  local best=""
  for ((r = 0; r < repeats; r++)); do
    local s
    s=$(run "$1" "$2")
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  echo "$best"
}

quiet=$(best "$archive" quiet)
churned=$(best "$archive" churn)
alone=$(best "$orphans" alone)
paired=$(best "$orphans" pair)
printf '%-44s %10s %10s %7s\n' "sweeper go, $count slots" "quiet s" "changing s" "ratio"
printf '%-44s %10s %10s %7.2f\n' "a writer every 5 ms" "$quiet" "$churned" "$(awk -v a="$churned" -v b="$quiet" 'BEGIN { print a / b }')"
printf '%-44s %10s %10s %7.2f\n' "two at once over $count orphans" "$alone" "$paired" "$(awk -v a="$paired" -v b="$alone" 'BEGIN { print a / b }')"
awk -v a="$churned" -v b="$quiet" 'BEGIN { exit !(a <= 3 * b) }' && echo "goal: within 3x under a writer: met" || echo "goal: within 3x under a writer: NOT met"
