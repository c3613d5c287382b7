#!/bin/bash
# Runs every test layer in turn and fails when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
start=$SECONDS

split=()

# Runs one layer and notes how long it took.
layer() {
  local name=$1 layer_start=$SECONDS
  shift
  echo "== $name"
  "$@" || status=1
  split+=("$name: $((SECONDS - layer_start)) s")
}

layer "format (.clang-format)" tools/check-format.sh
layer "include arrows of src/" tools/check-layers.py
layer "native tests (unit and end-to-end, ASan/UBSan)" \
  ctest --test-dir build/native --output-on-failure -j "$(nproc)" --timeout 600
# CTest runs each unit test in a process of its own; once more all in one
# process, so that state one test leaves behind shows up in the next.
layer "unit tests in one process" build/native/sorvex_unit_tests --gtest_brief=1
# A layer whose script cannot run (its run bit lost, say) fails: it is never
# left out quietly.
layer "Wine tests (both stubs)" tests/wine/run.sh
layer "fuzz smoke" fuzz/smoke.sh

echo "== all layers done in $((SECONDS - start)) s"
printf '   %s\n' "${split[@]}"
exit $status
