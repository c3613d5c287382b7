#!/bin/bash
# Runs the fuzz targets for SECONDS in all (default 600), shared out by the
# table below, or, with --each, every target for SECONDS. Each target's
# corpus grows in BUILD_DIR/fuzz-corpus/TARGET from seeds made here; crashes
# land in BUILD_DIR.
#
#   fuzz/run.sh BUILD_DIR [SECONDS]          (make test's smoke)
#   fuzz/run.sh BUILD_DIR --each SECONDS     (make fuzz)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}" && pwd)
EACH=
if [ "${2:-}" = --each ]; then
  EACH=${3:?--each needs SECONDS}
fi
SECONDS_TOTAL=${2:-600}
SEEDS=$BUILD/fuzz-seeds
rm -rf "$SEEDS"
python3 "$ROOT/fuzz/make_seeds.py" "$SEEDS"

# The time limit is per input: one that takes longer is reported as a hang
# (a finding, like a crash). Every input runs in milliseconds; the limits
# leave room for a loaded machine.
# target             share (%)  seeds    longest input  time limit (s)
TARGETS=(
  "inflate_fuzz        36         inflate  4096           20"
  "inflate_fuzz_word32 15         inflate  4096           20"
  "sfx_file_fuzz       20         sfx      16384          5"
  "zip_reader_fuzz     15         zip      16384          20"
  "command_line_fuzz   5          cmdline  600            20"
  "huft_fuzz           5          huft     300            20"
  "label_fuzz          2          label    64             20"
  "aes_field_fuzz      2          aes      512            20"
)
status=0
for row in "${TARGETS[@]}"; do
  read -r target share seeds maxlen limit <<<"$row"
  if [ -n "$EACH" ]; then t=$EACH; else t=$((SECONDS_TOTAL * share / 100)); fi
  [ "$t" -gt 0 ] || t=1
  echo "== $target for $t s"
  corpus=$BUILD/fuzz-corpus/$target
  mkdir -p "$corpus"
  log=$BUILD/$target.log
  if (cd "$BUILD" && ./"$target" -max_total_time="$t" -max_len="$maxlen" -timeout="$limit" -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" "$SEEDS/$seeds" >"$log" 2>&1); then
    grep -E "stat::number_of_executed_units" "$log" || true
  else
    status=1
    grep -E "ERROR|_fuzz:|SUMMARY|Test unit written|written outside|timeout|read as" "$log" || tail -20 "$log"
  fi
done
[ $status -eq 0 ] && echo "fuzz: no failure" || echo "fuzz: FAILED (see $BUILD)"
exit $status
