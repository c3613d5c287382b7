#!/bin/bash
# The Win32 end-to-end tests: the real stub under Wine and Xvfb, operated by
# the test driver. One fresh Wine prefix per run (build/wine/prefix); every
# tests/wine/*.script is a case (see prepare.py for its directives). Prints
# one line per case and "N passed, M failed" last; exits non-zero on failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
source tests/wine/wine-common.sh
WINE_DIR=$ROOT/build/wine

if ! require_built_tools; then
  echo "0 passed, 1 failed"
  exit 1
fi

# Everything below runs inside one X server.
run_in_xvfb "$ROOT/tests/wine/run.sh" "$@"

use_wine_prefix "$WINE_DIR/prefix"
start=$SECONDS
rm -rf "$WINE_DIR"
mkdir -p "$WINE_DIR/work" "$WINE_DIR/logs"
start_wine "$WINE_DIR/logs/wineboot.log"
echo "wine tests: prefix ready in $((SECONDS - start)) s"
cp "$DRIVER" "$WINE_DIR/work/"

passed=0
failed=0
for script in tests/wine/*.script; do
  name=$(basename "$script" .script)
  log=$WINE_DIR/logs/$name.log
  case_start=$SECONDS
  if ! commands=$(python3 tests/wine/prepare.py "$script" "$WINE_DIR/work" "$BUILDER" "$STUB" 2>"$log"); then
    ok=1
  else
    (cd "$WINE_DIR/work" && timeout 120 wine sorvex-driver.exe "$(basename "$commands")") >"$log" 2>&1
    ok=$?
    if [ $ok = 0 ] && grep -q '^#% check-extracted' "$script"; then
      diff -r demo/sample "$WINE_DIR/work/out/$name" >>"$log" 2>&1 || ok=1
    fi
  fi
  if [ $ok = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $name ($((SECONDS - case_start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name ($((SECONDS - case_start)) s); transcript:"
    sed 's/^/    /' "$log" | tail -40
  fi
done

stop_wine
echo "wine tests: done in $((SECONDS - start)) s"
echo "$passed passed, $failed failed"
[ $failed = 0 ]
