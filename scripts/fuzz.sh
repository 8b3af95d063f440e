#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs each for a bounded time
# from its committed seed corpus in fuzz/corpus/<target>. Any crash, sanitizer report or broken
# check fails the script; the input that found it is kept in build/fuzz/artifacts.
#   bash scripts/fuzz.sh [seconds per target, default 20] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(map_trailer_fuzz number_parse_fuzz config_file_fuzz map_loader_fuzz
                                     review_reply_fuzz key_decoder_fuzz)

# libFuzzer ships in clang's runtime package.
version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "Installing libclang-rt-${version}-dev for libFuzzer"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "libclang-rt-${version}-dev"
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLMARK_FUZZ=ON \
  -DSOLMARK_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"

mkdir -p build/fuzz/artifacts
failed=0
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  echo "== $target: ${seconds}s"
  if ! (cd "$work" && "$OLDPWD/build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OLDPWD/build/fuzz/artifacts/$target-" \
          "$work" "$OLDPWD/fuzz/corpus/$target" >"$work/log" 2>&1); then
    failed=1
    tail -n 60 "$work/log"
    echo "== $target FAILED (input kept in build/fuzz/artifacts)"
  else
    grep -E '^stat::number_of_executed_units' "$work/log" || true
  fi
  rm -rf "$work"
done
[ "$failed" -eq 0 ] && echo "Fuzzing found nothing (${#targets[@]} targets, ${seconds}s each)."
exit "$failed"
