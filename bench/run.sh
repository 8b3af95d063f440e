#!/usr/bin/env bash
# Builds the benchmarks (Release), installs the programs into the build tree, runs the
# micro-benchmarks, the start-up benchmark, the whole-process scale benchmark, the read-ahead against
# the sequential and the parallel floor (warm, and cold where the page cache can be dropped), the benchmark of
# lookups under a concurrent writer, the picture check against decoding, the report at scale and
# restore with a FILE per retired map, one after another, and prints their goal tables. The full
# micro-benchmark report goes to BUILD_DIR/micro_bench.txt, the programs' transcripts and the
# archives (made once, then kept) to BUILD_DIR/startup, BUILD_DIR/scale, BUILD_DIR/report and
# BUILD_DIR/restore.
#
# Usage: bash bench/run.sh [BUILD_DIR [COUNT...]]   (default build/bench; 10000 100000 slots)
# BUILD_DIR is a build tree of its own: it is configured Release, with the benchmarks and without the
# tests. The archives take about 420 MB of disk; the whole run takes about seven minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
shift || true

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
mkdir -p "$build"
echo "Building in $build (log in $build/build.log)..." >&2
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSOLMARK_BENCH=ON -DSOLMARK_TESTS=OFF &&
  cmake --build "$build" -j "$jobs" && cmake --install "$build" --prefix "$build/prefix"; } >"$build/build.log" 2>&1; then
  tail -n 30 "$build/build.log" >&2
  exit 1
fi

echo "Micro-benchmarks (full report in $build/micro_bench.txt)..." >&2
"$build/bench/micro_bench" >"$build/micro_bench.txt" 2>&1
echo "Start-up benchmark..." >&2
startup_table=$(bash bench/startup.sh "$build/prefix/bin" "$build/bench" "$build/startup")
echo "Scale benchmark..." >&2
scale_table=$(bash bench/scale.sh "$build/prefix/bin" "$build/bench" "$build/scale" "$@")
echo "The read-ahead against both floors, warm and cold..." >&2
parallel_table=$(bash bench/parallel.sh "$build/prefix/bin" "$build/bench" "$build/scale" "$@")
echo "Lookups under a concurrent writer..." >&2
churn_table=$(bash bench/churn.sh "$build/prefix/bin" "$build/bench" "$build/churn")
echo "Picture check against decoding each map once..." >&2
picture_table=$("$build/bench/picture_bench" 10000 "$jobs" || true)
echo "The report at scale..." >&2
report_table=$(bash bench/report_scale.sh "$build/prefix/bin" "$build/bench" "$build/report" || true)
echo "Restore with a FILE per retired map..." >&2
restore_table=$(bash bench/restore_scale.sh "$build/prefix/bin" "$build/bench" "$build/restore")

echo
echo "Machine: $(nproc) processors, $(uname -sr), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
grep '^|' "$build/micro_bench.txt"
echo
echo "$startup_table"
echo
echo "$scale_table"
echo
echo "$parallel_table"
echo
echo "$churn_table"
echo
echo "$picture_table"
echo "$report_table"
echo
echo "$restore_table"
