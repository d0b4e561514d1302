#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a few seconds from its seed
# corpus and prints libFuzzer's coverage: after the seeds and at the end.
set -euo pipefail
bin=$1; seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
for target in "$bin"/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  echo "-- $name (${seconds}s)"
  if [[ -d "$seeds" ]]; then cp -r "$seeds"/. "$work"/; fi
  "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
  seeded=$(grep -m1 -o 'INITED cov: [0-9]*' "$work.log" | grep -o '[0-9]*$' || echo "?")
  final=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [^ ]*' "$work.log" | tail -1)
  echo "   seeds cov: $seeded; end $final"
  rm -rf "$work" "$work.log"
done
