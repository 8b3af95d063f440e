#!/usr/bin/env bash
# Builds and runs every test twice, in a Release build with gcc and an AddressSanitizer +
# UndefinedBehaviorSanitizer build with clang (build/release, build/sanitize), both with warnings as
# errors and the test seams compiled in (SOLMARK_TEST_SEAMS); then runs every test in the default
# configuration without the seams (build/package), makes the package there and checks it with
# lintian --pedantic (the info tags too), and runs each fuzz target for a bounded time (build/fuzz).
# The main job (scripts/demo.sh) runs too, and a ThreadSanitizer build (clang, build/tsan) of the
# tests of the threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh --tests

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

run() {
  local dir=$1 type=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run build/release Release -DSOLMARK_BENCH=ON -DSOLMARK_TEST_SEAMS=ON -DSOLMARK_WERROR=ON

# The README's main job with its input scripted: view the first group, then continue through the rest.
demo=$(printf '\nv\n\n\033\nc\nc\nc\nc\n' | MAPDUPE_DISPLAY=none bash scripts/demo.sh)
for line in "MAP1     EquiRec  SVGA  1994/ 7/ 1      World" "MAP8     Ortho    EGA   1993/12/ 1      Europe"; do
  grep -qF "$line" <<<"$demo" || { printf '%s\n' "$demo"; echo "main job: missing line: $line"; exit 1; }
done
echo "Main job: the sample review ran."

# The sanitizer build is made with clang, so that both compilers see every file warning-free.
CC=clang CXX=clang++ ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build/sanitize RelWithDebInfo -DSOLMARK_SANITIZE=ON -DSOLMARK_TEST_SEAMS=ON -DSOLMARK_WERROR=ON

# ThreadSanitizer (clang) over the tests of what runs on several threads: the worker pool, the ends
# read ahead, the catalogue scan that reads ahead, and maptool's commands that scan or decode
# pictures on the pool (list, report, plan's pictures, the picture check). A few targets, not the
# whole suite.
CC=clang CXX=clang++ cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLMARK_TSAN=ON \
  -DSOLMARK_TEST_SEAMS=ON -DSOLMARK_WERROR=ON -DSOLMARK_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target platform_tests mapdupe_tests maptool_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build/tsan/platform/platform_tests --gtest_filter='WorkerPool*:EndsReading*' --gtest_brief=1
build/tsan/mapdupe/mapdupe_tests --gtest_filter='Catalogue*' --gtest_brief=1
build/tsan/tools/maptool/maptool_tests --gtest_filter='PictureCheck*:PlanPictures*:ReportCommand*:ListCommand*' \
  --gtest_brief=1
unset TSAN_OPTIONS
echo "ThreadSanitizer: the pool, the read-ahead, the scan and the picture check ran clean."

# The package comes from the default configuration, without the seams: all its tests pass there
# (those that need the seams skip), cpack tries its programs for the seams, and the installed
# programs of that build are checked to ignore the seams' variables.
run build/package Release -DSOLMARK_TEST_SEAMS=OFF

# That package passes lintian --pedantic with no error, no warning and no hardening tag (of any
# severity), and its programs carry no .comment section.
if command -v lintian >/dev/null; then
  rm -f build/package/solmark-tools_*.deb
  (cd build/package && cpack -G DEB >/dev/null)
  report=$(lintian --pedantic -I --fail-on error,warning build/package/solmark-tools_*.deb) ||
    { printf '%s\n' "$report"; echo "Package: lintian reports errors or warnings."; exit 1; }
  [ -n "$report" ] && printf '%s\n' "$report"
  if grep -E '(hardening-|binary-has-unneeded-section)' <<<"$report"; then
    echo "Package: lintian reports the lines above (hardening, unneeded sections)."
    exit 1
  fi
  echo "Package: lintian --pedantic reports no errors, no warnings and no hardening tags."
else
  echo "Package: lintian skipped: it could not be installed."
fi
bash scripts/fuzz.sh 20
echo "All tests passed (Release, ASan+UBSan, ThreadSanitizer, package without test seams, fuzz targets)."
