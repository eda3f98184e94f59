#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 600); TARGET one of ftp_reply pasv url
# http_header mime ini bmp (default all). The corpus grows in build-fuzz/corpus/,
# seeded from fuzz/corpus/; findings (crash-*, leak-*, timeout-*, oom-*)
# are left in build-fuzz/findings/<target>/ and fail the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ftp_reply pasv url http_header mime ini bmp)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOZ_FUZZ=ON -DOZ_SANITIZE=ON -DOZ_WERROR=ON -DOZ_BUILD_TESTS=OFF -DOZ_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
ninja -C "$build" -j2 "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  echo "== $t: $seconds s"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "$root/fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz-$t.log" || true
    grep -E 'cov: [0-9]+' "$build/fuzz-$t.log" | tail -n 1 || true
  else
    echo "$t: finding, see $build/fuzz-$t.log and $findings/"
    tail -n 40 "$build/fuzz-$t.log"
    failed=1
  fi
done
exit $failed
