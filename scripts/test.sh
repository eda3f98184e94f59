#!/usr/bin/env bash
# Builds the project and runs the whole test suite.
#   scripts/test.sh [--sanitize] [BUILD_DIR]
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  shift
fi
build=${1:-$root/build}
[ "$sanitize" = ON ] && [ -z "${1:-}" ] && build=$root/build-asan

if [ "$(id -u)" = 0 ]; then
  "$root/scripts/install-deps.sh"
else
  "$root/scripts/install-deps.sh" 2>/dev/null || sudo "$root/scripts/install-deps.sh"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOZ_WERROR=ON -DOZ_SANITIZE=$sanitize >/dev/null
cmake --build "$build"

if [ "$sanitize" = ON ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
fi
ctest --test-dir "$build" --output-on-failure -j2
