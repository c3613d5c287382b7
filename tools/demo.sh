#!/bin/bash
# make demo: builds a self-extractor from demo/sample with sorvex-build, runs
# it under Wine and Xvfb with the test driver (AUTO into a fresh folder; when
# the program is still up after that, the driver presses Close), and shows
# what happened: the boxes seen and the files unzipped, compared with the
# sample. The Wine prefix (build/demo/prefix) is made on the first run.
#
# It runs the 32-bit stub, the product: natively where the kernel runs i386
# programs, emulated where make setup registered the emulator; only where
# neither works, the 64-bit stub, and it says so.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source tests/wine/wine-common.sh
DEMO=$ROOT/build/demo

require_built_tools || exit 1
run_in_xvfb "$ROOT/tools/demo.sh" "$@"

rm -rf "$DEMO/work" "$DEMO/unzipped"
mkdir -p "$DEMO/work" "$DEMO/unzipped"
EXE=$DEMO/work/sample.exe

mode=$(i386_mode)
kind=x86
if [ "$mode" = none ]; then
  kind=x64
  echo "== this kernel runs no i386 program and no emulator is registered (see make setup):"
  echo "   the demo runs the 64-bit stub instead of the 32-bit one"
fi

echo "== 1. building $EXE from demo/sample ($kind stub)"
"$BUILDER" demo/sample -o "$EXE" --arch $kind --info "Sorvex demo: the files of demo/sample." 2>&1 | sed "s/^/   /"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1
unzip -tq "$EXE" | sed 's/^/   unzip -t: /'

echo "== 2. running it under Wine: sample.exe -auto $(windows_path "$DEMO/unzipped")"
use_wine_prefix "$DEMO/prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if [ "$mode" = emulated ]; then
    echo "   (making the Wine prefix first, with i386 emulated: this takes a few minutes on a slow machine)"
  else
    echo "   (making the Wine prefix first; this takes half a minute)"
  fi
fi
start_wine "$DEMO/work/wineboot.log"
cp "$(driver_of $kind)" "$DEMO/work/"
scale=$(timeout_scale_of $kind)
cat >"$DEMO/work/demo.cmds" <<EOT
start sample.exe -auto $(windows_path "$DEMO/unzipped")
watch 5000
close-if-running Close,OK
expect-exit 0
EOT
(cd "$DEMO/work" && SORVEX_TIMEOUT_SCALE=$scale timeout $((120 * scale)) "$WINE" sorvex-driver.exe demo.cmds) \
  >"$DEMO/work/transcript.txt" 2>&1
driver=$?
stop_wine
echo "   what the driver saw and did:"
grep -v '^  started' "$DEMO/work/transcript.txt" | sed 's/^/   /'
grep -q 'window:' "$DEMO/work/transcript.txt" ||
  echo "   (no window came up: with AUTO the program unzips, closes its dialog and ends by itself)"

echo "== 3. files unzipped into build/demo/unzipped"
status=$driver
if [ -z "$(ls -A "$DEMO/unzipped")" ]; then
  echo "   none: the self-extractor stopped at its dialog without unzipping"
else
  (cd "$DEMO/unzipped" && find . -type f -printf '   %P (%s bytes)\n' | sort)
  if diff -r demo/sample "$DEMO/unzipped" >"$DEMO/work/diff.txt"; then
    echo "   all $(find demo/sample -type f | wc -l) files match demo/sample"
  else
    echo "   they differ from demo/sample:"
    sed 's/^/   /' "$DEMO/work/diff.txt"
    status=1
  fi
fi
[ $status = 0 ] && echo "== demo done" || echo "== demo FAILED"
exit $status
