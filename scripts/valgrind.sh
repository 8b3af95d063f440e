#!/usr/bin/env bash
# Runs the test suite once under valgrind memcheck, the slower companion of the ASan + UBSan run: a
# Debug build without sanitizers in build/valgrind, every GoogleTest binary under valgrind, and with
# it every program the end-to-end tests start (valgrind follows them; shell scripts, *.exe stand-ins,
# system tools and the harness's probe run natively). Any memory error or definite leak fails the
# run; the reports are in build/valgrind/logs, false reports of the system libraries are suppressed
# (scripts/valgrind.supp). Left out unless VALGRIND_ALL=1: the heaviest reliability tests (100,000
# files, maps of every small size, fault walks of hundreds of runs) and the tests of signals at a
# wait or at an act, which valgrind's own signal handling around a started program would decide;
# always left out: the tests that a program which cannot be started is reported, which valgrind
# cannot show.
#   bash scripts/valgrind.sh [gtest filter for every binary]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends valgrind
fi

filter=${1:-}
if [ -z "$filter" ]; then
  # valgrind runs a started program as if forked, so a program that cannot be started looks started.
  filter='-FilesTest.RunProgramReportsFailures:E2eHarnessTest.ReportsAProgramThatCannotStart'
  if [ "${VALGRIND_ALL:-0}" != 1 ]; then
    filter+=':LargeDirectoryTest.*:LargeFilesTest.*:FaultWalkTest.*:SignalAtWaitTest.*:SignalAtActTest.*:PtyRestoreTest.*'
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
build=build/valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSOLMARK_SANITIZE=OFF -DSOLMARK_TEST_SEAMS=ON >/dev/null
cmake --build "$build" -j "$jobs"
cmake --install "$build" --prefix "$build/stage" >/dev/null
rm -rf "$build/logs"
mkdir -p "$build/logs"

# The programs run many times slower under valgrind: the harness waits longer for them.
export E2E_TIMEOUT_SCALE=5
export VALGRIND_FILTER="$filter" VALGRIND_LOGS="$PWD/$build/logs" VALGRIND_SUPP="$PWD/scripts/valgrind.supp"
run_one() {
  local binary=$1 name
  name=$(basename "$binary")
  # Errors in a program a test starts change that program's exit status to 99, so its test fails too.
  if (cd "$(dirname "$binary")" && valgrind --tool=memcheck --error-exitcode=99 \
        --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite \
        --trace-children=yes --trace-children-skip='/bin/*,/usr/bin/*,/usr/sbin/*,*.exe,*/missing,*/e2e_probe' \
        --suppressions="$VALGRIND_SUPP" \
        --log-file="$VALGRIND_LOGS/$name.%p.log" \
        "./$name" --gtest_filter="${VALGRIND_FILTER:-*}" >"$VALGRIND_LOGS/$name.out" 2>&1); then
    echo "ok      $name"
  else
    echo "FAILED  $name (see $VALGRIND_LOGS/$name.*)"
    return 1
  fi
}
export -f run_one
status=0
find "$build" -path "$build/stage" -prune -o -type f -name '*_tests' -perm -u+x -print | sort |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || status=1
# valgrind's own reports of the programs the tests started.
if grep -l -E 'ERROR SUMMARY: [1-9]|definitely lost: [1-9]' "$build"/logs/*.log 2>/dev/null; then status=1; fi
[ "$status" -eq 0 ] && echo "valgrind memcheck: clean."
exit "$status"
