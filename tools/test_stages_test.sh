#!/usr/bin/env bash
# The test command's stages: each has a make target that runs it; a stage
# that fails fails the run and skips the stages that wait for it; stages that
# wait for nothing run side by side; asking for one stage runs what it waits
# for and nothing else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/out" ]] && cat "$work/out" >&2
  exit 1
}

stages=$(bash "$root/tools/test.sh" --list)
[[ -n "$stages" ]] || fail "no stages listed"
for name in $stages; do
  make -n -s -C "$root" "test-$name" >"$work/make.out" 2>&1 || fail "make test-$name: $(cat "$work/make.out")"
  grep -q "tools/test.sh $name\$" "$work/make.out" || fail "make test-$name runs: $(cat "$work/make.out")"
done

# Two stages that each wait to see the other start pass only side by side.
meet='touch $W/$1 && for _ in $(seq 300); do [[ -e $W/$2 ]] && exit 0; sleep 0.1; done; exit 1'
export W=$work TEST_LOGS=$work/logs
export TEST_STAGES="first   -       true
broken  first   echo broken on purpose; false
after   broken  touch $work/after-ran
left    -       set -- left right; $meet
right   -       set -- right left; $meet"

status=0
bash "$root/tools/test.sh" >"$work/out" 2>&1 || status=$?
((status == 1)) || fail "a failed stage ended the run with status $status"
[[ ! -e $work/after-ran ]] || fail "a stage after a failed one ran"
grep -q '^broken on purpose$' "$work/out" || fail "the failed stage's log was not shown"
grep -q '^== after: skipped, broken did not pass$' "$work/out" || fail "no word of the skipped stage"
for row in "first passed" "broken failed" "after skipped" "left passed" "right passed"; do
  read -r name result <<<"$row"
  grep -Eq "^$name +$result +[0-9-]+\$" "$work/out" || fail "no row '$row' in the table"
done
grep -Eq '^all +[0-9]+$' "$work/out" || fail "no total time"
grep -q '^stages: 3 passed, 2 failed$' "$work/out" || fail "wrong closing line"

# One stage asked for: it and the stage it waits for, nothing else.
rm -f "$work/left" "$work/right"
status=0
bash "$root/tools/test.sh" broken >"$work/out" 2>&1 || status=$?
((status == 1)) || fail "the failed stage asked for ended with status $status"
grep -q '^== first: started$' "$work/out" || fail "the stage waited for did not run"
[[ ! -e $work/left ]] || fail "a stage not asked for ran"
grep -q '^stages: 1 passed, 1 failed$' "$work/out" || fail "wrong closing line for one stage"

status=0
bash "$root/tools/test.sh" nonesuch >"$work/out" 2>&1 || status=$?
((status == 2)) && grep -q '^no stage nonesuch; stages: first broken after left right$' "$work/out" ||
  fail "an unknown stage: status $status"
echo "test stages passed"
