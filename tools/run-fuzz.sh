#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a few seconds from its seed corpus.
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
  rm -rf "$work" "$work.log"
done
