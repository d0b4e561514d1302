#!/usr/bin/env bash
# Every test suite, as stages that run side by side where they share no state,
# each with its own log, and a table of their times at the end.
#
#   tools/test.sh            every stage (what `make test` runs)
#   tools/test.sh unit fuzz  those stages, and the stages they wait for
#   tools/test.sh --list     the stages' names
#
# A stage is one line of the table below: its name, the stage it waits for
# ("-" for none) and its command. Each build folder is written by one stage
# only, and each stage that runs CTest has a test folder of its own
# (ctest_stage), so no two stages write the same files. The stages that only
# fill idle processors run at a lower priority (background), so the
# whole-program tests' waits see a responsive system. A whole-program test
# that fails is run once more (a desktop under Xvfb beside a dozen others on a
# loaded machine can miss one of its own waits); one that fails twice fails
# its stage, and the first failure stays in the stage's log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
build=${BUILD:-build} asan=${ASAN_BUILD:-build-asan}
logs=${TEST_LOGS:-$root/$build/test-logs}

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer serves
# both the sanitized unit tests and the fuzz targets: the fuzzer's coverage in
# the libraries costs the tests little, and a second sanitized build much. It
# leaves out the window application and the benchmarks.
sanitized="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVOLA_FUZZ=ON -DBRIVOLA_GUI=OFF -DBRIVOLA_BENCH=OFF"
sanitized+=" -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19"
asan_env="ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1"

# ThreadSanitizer over the back end's tests, whose jobs, watcher and exit run
# on threads of their own: a g++ build of its own with only those tests.
tsan=${TSAN_BUILD:-build-tsan}
tsan_flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVOLA_TSAN=ON -DBRIVOLA_GUI=OFF -DBRIVOLA_BENCH=OFF"
tsan_env="TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"

STAGES=(
  "build      -          variant $build ${CMAKE_FLAGS:--DCMAKE_BUILD_TYPE=RelWithDebInfo}"
  "unit       build      ctest_stage $build unit -LE 'e2e|network'"
  "e2e        build      ctest_stage $build e2e -L e2e -LE network --repeat until-pass:2"
  "network    build      ctest_stage $build network -L network --repeat until-pass:2"
  "web        -          cd ui/web && npm test --silent"
  "sanitized  -          background; variant $asan $sanitized"
  "asan       sanitized  background; $asan_env ctest_stage $asan asan -L unit"
  "fuzz       sanitized  background; bash tools/run-fuzz.sh $asan/bin ${FUZZ_SECONDS:-20}"
  "tsanbuild  -          background; cmake -S . -B $tsan -G Ninja $tsan_flags >/dev/null; cmake --build $tsan --target app_tests"
  "tsan       tsanbuild  background; $tsan_env $tsan/bin/app_tests"
)

# A table of the same form in TEST_STAGES, one stage a line, replaces this one
# (the runner's own test uses it).
if [[ -n ${TEST_STAGES:-} ]]; then mapfile -t STAGES <<<"$TEST_STAGES"; fi

# Configures and builds a build folder: variant DIR [CMAKE_OPTION...].
variant() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# Lowers the stage's priority, for the processor and the disk, to the lowest:
# it takes what the other stages leave idle, so the whole-program tests'
# waits see a responsive system.
background() {
  renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
}

# CTest over the tests of a build folder, from a test folder of the stage's
# own: CTest writes its logs and timing data there, not in the build folder,
# so stages over one build folder never share a file.
ctest_stage() {
  local build=$1 stage=$2
  shift 2
  local dir="$root/$build/stages/$stage"
  mkdir -p "$dir"
  printf 'subdirs("%s")\n' "$root/$build" >"$dir/CTestTestfile.cmake"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

declare -A after command state seconds
order=()
for line in "${STAGES[@]}"; do
  read -r name needs rest <<<"$line"
  after[$name]=$needs command[$name]=$rest state[$name]=waiting
  order+=("$name")
done

if [[ ${1:-} == --list ]]; then
  printf '%s\n' "${order[@]}"
  exit 0
fi

# The stages asked for, with the stages they wait for.
wanted=("$@")
((${#wanted[@]})) || wanted=("${order[@]}")
declare -A chosen
choose() {
  [[ -n "${command[$1]:-}" ]] || {
    echo "no stage $1; stages: ${order[*]}" >&2
    exit 2
  }
  chosen[$1]=1
  [[ ${after[$1]} == - ]] || choose "${after[$1]}"
}
for name in "${wanted[@]}"; do choose "$name"; done

mkdir -p "$logs"
declare -A pid_of started
start_stage() {
  local name=$1
  state[$name]=running started[$name]=$SECONDS
  echo "== $name: started"
  (eval "${command[$name]}") >"$logs/$name.log" 2>&1 </dev/null &
  pid_of[$!]=$name
}

failed=0
begin=$SECONDS
while :; do
  for name in "${order[@]}"; do
    [[ -n "${chosen[$name]:-}" && ${state[$name]} == waiting ]] || continue
    needs=${after[$name]}
    if [[ $needs == - || ${state[$needs]} == passed ]]; then
      start_stage "$name"
    elif [[ ${state[$needs]} == failed || ${state[$needs]} == skipped ]]; then
      state[$name]=skipped
      echo "== $name: skipped, $needs did not pass"
    fi
  done
  ((${#pid_of[@]})) || break
  status=0
  wait -n -p done_pid "${!pid_of[@]}" || status=$?
  name=${pid_of[$done_pid]}
  unset "pid_of[$done_pid]"
  seconds[$name]=$((SECONDS - started[$name]))
  if ((status == 0)); then
    state[$name]=passed
    echo "== $name: passed in ${seconds[$name]} s"
  else
    state[$name]=failed failed=1
    echo "== $name: FAILED (status $status) in ${seconds[$name]} s; its log ($logs/$name.log):"
    cat "$logs/$name.log"
  fi
done

passed=0 not_passed=0
echo
printf '%-10s %-8s %8s\n' stage result seconds
for name in "${order[@]}"; do
  [[ -n "${chosen[$name]:-}" ]] || continue
  printf '%-10s %-8s %8s\n' "$name" "${state[$name]}" "${seconds[$name]:--}"
  if [[ ${state[$name]} == passed ]]; then passed=$((passed + 1)); else not_passed=$((not_passed + 1)); fi
done
printf '%-10s %-8s %8s\n' "all" "" $((SECONDS - begin))
echo "stages: $passed passed, $not_passed failed"
exit $failed
