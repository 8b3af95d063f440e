#!/usr/bin/env bash
# The report at scale: makes (once) a directory of COUNT maps with report_scale, one in ten in a
# duplicate group and planted cases only the picture check can tell, then times "maptool report" on
# it, opens the page in a headless browser (--dump-dom) and checks that every group is there, that
# every member has its picture and its larger view, that the page opened within the bound (10 s, or
# SOLMARK_REPORT_OPEN_BOUND), and that the picture check flags exactly the planted cases: each
# altered member against its group's kept copy, each twin with its group, nothing else. Prints one
# table row and exits 1 when a check fails.
#
# Usage: bench/report_scale.sh BIN_DIR TOOL_DIR WORK_DIR [COUNT]
#   BIN_DIR   the installed programs (maptool)
#   TOOL_DIR  the bench programs (report_scale)
#   WORK_DIR  where the directory and the page are made; the directory is kept for the next run
#   COUNT     maps (default 10000)
# The browser is SOLMARK_BROWSER, else the first of chromium-headless-shell, chromium on PATH; without
# one the page is only checked as text.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_dirs "$0" "$@"
count=${4:-10000}
open_bound=${SOLMARK_REPORT_OPEN_BOUND:-10}
maps="$work/report-$count"
planted="$work/report-$count.planted"
page="$work/report-$count.html"

[ -d "$maps" ] || "$tool_dir/report_scale" "$maps" "$count" "$planted" >/dev/null
rm -f "$page"
start=$(date +%s%N)
(cd "$maps" && "$bin_dir/maptool" report -o "$page" . >/dev/null)
report_seconds=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
size_mb=$(awk -v bytes="$(stat -c %s "$page")" 'BEGIN { printf "%.1f", bytes / 1048576 }')

failures=()
# The notes as the page writes them (names and titles HTML-escaped: ' is &#39;).
notes=$(grep -o "MAP[0-9]*\.EGA&#39;s picture differs from MAP[0-9]*\.EGA" "$page" | sed "s/&#39;s picture differs from / /" | sort -u)
expected=$(awk '$1 == "altered" {print $2, $3}' "$planted" | sort)
[ "$notes" = "$expected" ] || failures+=("picture differences (< planted, > noted): $(diff <(echo "$expected") <(echo "$notes") | grep '^[<>]' | tr '\n' ' ' || true)")
twins=$(grep -o "MAP[0-9]*\.EGA and MAP[0-9]*\.EGA show the same picture" "$page" | awk '{print $1, $3}')
while read -r kind twin kept; do
  [ "$kind" = twin ] || continue
  # The twin pairs with its group: the kept copy k or the member before or after it.
  k=${kept#MAP}; k=${k%.EGA}
  grep -Eq "^(MAP$((k - 1))|MAP$k|MAP$((k + 1)))\.EGA $twin\$|^$twin (MAP$((k - 1))|MAP$k|MAP$((k + 1)))\.EGA\$" <<<"$twins" ||
    failures+=("twin $twin not paired with its group")
done <"$planted"
[ "$(wc -l <<<"$twins")" -eq "$(grep -c '^twin ' "$planted")" ] || failures+=("same-picture pairs: $(wc -l <<<"$twins") for $(grep -c '^twin ' "$planted") twins")

browser=${SOLMARK_BROWSER:-}
if [ -z "$browser" ]; then
  for name in chromium-headless-shell chromium; do
    if command -v "$name" >/dev/null; then browser=$(command -v "$name"); break; fi
  done
fi
open_seconds="(no browser)"
if [ -n "$browser" ]; then
  profile=$(mktemp -d)
  flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
         --disable-component-update --disable-sync "--user-data-dir=$profile")
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  start=$(date +%s%N)
  HOME=$profile "$browser" "${flags[@]}" --dump-dom "file://$page" >"$work/report-$count.dom" 2>/dev/null
  open_seconds=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
  rm -rf "$profile"
  dom="$work/report-$count.dom"
  want_groups=$(grep -o 'Duplicate groups ([0-9]*)' "$page" | grep -o '[0-9]*')
  groups=$(grep -o '<h3>Group [0-9]* ' "$dom" | wc -l)
  members=$(grep -o '<div class="member ' "$dom" | wc -l)
  images=$(grep -o '<div class="member [^"]*"><a href="#m[0-9]*"[^>]*><img [^>]*src="data:image/png;base64,' "$dom" | wc -l)
  # Every member's picture links to a larger view of its own.
  views=$(comm -12 <(grep -o '<div class="member [^"]*"><a href="#m[0-9]*"' "$dom" | grep -o 'm[0-9]*"$' | sort -u) \
    <(grep -o '<div class="view" id="m[0-9]*"><a [^>]*></a><figure><img [^>]*src="data:image/png;base64,' "$dom" |
      grep -o 'id="m[0-9]*"' | grep -o 'm[0-9]*"$' | sort -u) | wc -l)
  [ "$groups" -eq "$want_groups" ] || failures+=("the browser shows $groups of $want_groups groups")
  [ "$images" -eq "$members" ] || failures+=("$images of $members members have their picture")
  [ "$views" -eq "$members" ] || failures+=("$views of $members members have their larger view")
  # The bound: a page of 10,000 maps opens in a few seconds (2 s measured on a quiet machine, 4 s
  # under a load of 45 on 15 processors).
  awk -v s="$open_seconds" -v bound="$open_bound" 'BEGIN { exit !(s <= bound) }' ||
    failures+=("opened in $open_seconds s, more than $open_bound s")
fi

printf '| report, %s maps | %s MB | written in %s s | opened in %s s | %s planted cases | %s |\n' \
  "$count" "$size_mb" "$report_seconds" "$open_seconds" "$(grep -c . "$planted")" \
  "$([ ${#failures[@]} -eq 0 ] && echo "flags exactly the planted cases" || echo "FAILED")"
for f in "${failures[@]}"; do echo "  $f"; done
[ ${#failures[@]} -eq 0 ]
