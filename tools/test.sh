#!/usr/bin/env bash
# Every test suite: unit and back-end tests, whole-program tests, page tests,
# the unit tests again under ASan + UBSan, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== unit, back-end and whole-program tests"
ctest --test-dir build --output-on-failure -j "$jobs"

if [[ -f ui/web/package.json ]]; then
  echo "== page tests"
  (cd ui/web && npm test --silent)
fi

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVOLA_SANITIZE=ON \
  -DBRIVOLA_GUI=OFF -DBRIVOLA_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

echo "== fuzz targets (libFuzzer, clang-19)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVOLA_FUZZ=ON \
  -DBRIVOLA_GUI=OFF -DBRIVOLA_BENCH=OFF -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build build-fuzz --target fuzz_targets
bash tools/run-fuzz.sh build-fuzz/bin "${FUZZ_SECONDS:-20}"
echo "all test suites passed"
