#!/bin/bash
# Runs every benchmark of the tree: each bench/bench_*.sh in turn, with the
# build folder (build/bench) as its argument.
set -uo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR}
status=0
for script in "$(dirname "$0")"/bench_*.sh; do
  [ -x "$script" ] || continue
  echo "== $(basename "$script" .sh)"
  "$script" "$build" || status=1
done
exit $status
