#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on a copy of its seed corpus.
# Any finding (a crash, a sanitizer report, a broken property) fails the run.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

cmake --preset fuzz
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp fuzz/corpus/"${name#fuzz_}"/* "$corpus"/ 2>/dev/null || true
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$work/" \
       "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name passed ($(grep -o 'Done [0-9]* runs' "$work/$name.log"))"
  else
    echo "fuzz: $name FAILED"
    tail -40 "$work/$name.log"
    status=1
  fi
done
exit $status
