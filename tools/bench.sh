#!/usr/bin/env bash
# Builds and runs the benchmarks: the library benchmarks (Google Benchmark;
# extra arguments go to that binary, e.g. --benchmark_filter=Profiles), then
# the whole-process benchmark of bench/process_bench.sh under the
# whole-program harness (BENCH_RUNS launches of each kind, default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVOLA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target brivola_bench brivola launch_probe bare_window
"$build/bin/brivola_bench" --benchmark_counters_tabular=true "$@"
bash e2e/harness.sh "$PWD/bench/process_bench.sh" "$PWD/$build/bin/brivola" \
  "$PWD/$build/bench/artifacts" "$PWD/$build/bin/launch_probe" "${BENCH_RUNS:-5}"
