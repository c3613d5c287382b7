#!/bin/bash
# Runs the fuzz targets for SECONDS in all (default 600): three quarters for
# inflate_fuzz, a quarter for the 32-bit variant. The corpus grows in
# BUILD_DIR/fuzz-corpus from seeds made here; crashes land in BUILD_DIR.
#
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}" && pwd)
SECONDS_TOTAL=${2:-600}
CORPUS=$BUILD/fuzz-corpus
SEEDS=$BUILD/fuzz-seeds
python3 "$ROOT/fuzz/make_seeds.py" "$SEEDS"
mkdir -p "$CORPUS"
status=0
for target in inflate_fuzz inflate_fuzz_word32; do
  if [ "$target" = inflate_fuzz ]; then t=$((SECONDS_TOTAL * 3 / 4)); else t=$((SECONDS_TOTAL - SECONDS_TOTAL * 3 / 4)); fi
  [ "$t" -gt 0 ] || continue
  echo "== $target for $t s"
  log=$BUILD/$target.log
  if (cd "$BUILD" && ./"$target" -max_total_time="$t" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 "$CORPUS" "$SEEDS" >"$log" 2>&1); then
    grep -E "stat::number_of_executed_units" "$log" || true
  else
    status=1
    grep -E "ERROR|inflate_fuzz:|SUMMARY|Test unit written" "$log" || tail -20 "$log"
  fi
done
[ $status -eq 0 ] && echo "fuzz: no failure" || echo "fuzz: FAILED (see $BUILD)"
exit $status
