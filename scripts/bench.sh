#!/usr/bin/env bash
# Builds and runs the benchmarks with the servers they need.
#   scripts/bench.sh [NAME...]   e.g. scripts/bench.sh bench_db; all when none
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
export OZ_BENCH_DB_DIR=$build/bench-db
"$root/scripts/mariadb-server.sh" start "$OZ_BENCH_DB_DIR"
trap '"$root/scripts/mariadb-server.sh" stop "$OZ_BENCH_DB_DIR"' EXIT
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(cd "$build/bench" && find . -maxdepth 1 -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
# The cluster only for the benchmark that compares it with the single server.
if printf '%s\n' "${names[@]}" | grep -qx bench_serverload; then
  export OZ_BENCH_CLUSTER_DIR=$build/bench-cluster
  "$root/scripts/cluster.sh" start "$OZ_BENCH_CLUSTER_DIR"
  trap '"$root/scripts/cluster.sh" stop "$OZ_BENCH_CLUSTER_DIR"; "$root/scripts/mariadb-server.sh" stop "$OZ_BENCH_DB_DIR"' EXIT
fi
for b in "${names[@]}"; do
  echo "### $b"
  "$build/bench/$b"
done
