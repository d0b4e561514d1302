#!/usr/bin/env bash
# Builds and runs the benchmarks. Extra arguments go to the benchmark binary
# (e.g. --benchmark_filter=Profiles).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVOLA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target brivola_bench
"$build/bin/brivola_bench" --benchmark_counters_tabular=true "$@"
