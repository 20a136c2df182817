#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (all, or those named as arguments).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$root/scripts/install-deps.sh" --bench
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BUILD_TESTS=OFF -DCORVANTA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
benches=("$@")
[ ${#benches[@]} -eq 0 ] && benches=($(cd "$build/benchbin" && ls bench_*))
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/benchbin/$b" --benchmark_min_time=0.2
done
