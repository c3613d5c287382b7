#!/bin/bash
# Runs every test layer in turn and fails when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
start=$SECONDS

echo "== native tests (unit and end-to-end, ASan/UBSan)"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" --timeout 600 || status=1

if [ -x tests/wine/run.sh ]; then
  echo "== Wine tests"
  tests/wine/run.sh || status=1
fi

if [ -x fuzz/smoke.sh ]; then
  echo "== fuzz smoke"
  fuzz/smoke.sh || status=1
fi

echo "== all layers done in $((SECONDS - start)) s"
exit $status
