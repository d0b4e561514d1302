#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a few seconds from its seed
# corpus and prints libFuzzer's coverage: after the seeds and at the end.
# The targets run side by side, one per core (FUZZ_JOBS, default all cores),
# each for the whole time; their reports are printed in the targets' order.
set -euo pipefail
bin=$1 seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
parallel=${FUZZ_JOBS:-$(nproc)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# An input that breaks a target is kept beside the build folder's programs.
artifacts=$(cd "$bin/.." && pwd)/fuzz-artifacts
mkdir -p "$artifacts"

# Runs one target in a folder of its own; writes its report to $out/NAME.report
# and ends with the target's status.
fuzz_one() {
  local target=$1 name work seeds status=0
  name=$(basename "$target")
  work="$out/$name"
  mkdir -p "$work/corpus"
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  if [[ -d "$seeds" ]]; then cp -r "$seeds"/. "$work/corpus"/; fi
  "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$artifacts/$name-" "$work/corpus" 2>"$work/log" || status=$?
  {
    echo "-- $name (${seconds}s)"
    if ((status != 0)); then
      tail -50 "$work/log"
      echo "   FAILED with status $status; the input is kept in $artifacts"
    else
      local seeded final
      seeded=$(grep -m1 -o 'INITED cov: [0-9]*' "$work/log" | grep -o '[0-9]*$' || echo "?")
      final=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [^ ]*' "$work/log" | tail -1)
      echo "   seeds cov: $seeded; end $final"
    fi
  } >"$out/$name.report"
  return "$status"
}

targets=()
for target in "$bin"/fuzz_*; do
  [[ -x "$target" ]] && targets+=("$target")
done
((${#targets[@]})) || {
  echo "no fuzz targets in $bin" >&2
  exit 1
}

failed=0 running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done

for target in "${targets[@]}"; do cat "$out/$(basename "$target").report"; done
exit $failed
