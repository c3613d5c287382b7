#!/bin/bash
# make demo: the product as a user meets it. Builds a self-extractor with
# sorvex-build from demo/sample and a large file of noise (large enough for
# the progress meter to show), runs it under Wine and Xvfb, and operates its
# dialog with the test driver as a user would: the Unzip To folder typed,
# Browse offered, Unzip pressed, the meter followed, the final box answered,
# the dialog closed. Then it lists the files unzipped, compares them with
# what went in, and prints the paths of the PNG screenshots: the dialog,
# the meter in the middle of the run, the final box, the dialog again on a
# screen of 192 dpi, and the same file's dialog in German (at 96 and 192
# dpi) and in Japanese, as -lang chooses them. The Wine prefix
# (build/demo/prefix) is made on the first run.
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

rm -rf "$DEMO/work" "$DEMO/unzipped" "$DEMO/shots"
mkdir -p "$DEMO/work" "$DEMO/unzipped" "$DEMO/shots"
EXE=$DEMO/work/sample.exe
SOURCE=$DEMO/work/source
LARGE_MIB=24

mode=$(i386_mode)
kind=x86
if [ "$mode" = none ]; then
  kind=x64
  echo "== this kernel runs no i386 program and no emulator is registered (see make setup):"
  echo "   the demo runs the 64-bit stub instead of the 32-bit one"
fi

echo "== 1. building $EXE from demo/sample and a $LARGE_MIB MiB file ($kind stub)"
cp -r demo/sample "$SOURCE"
mkdir -p "$SOURCE/media"
python3 -c "import random, sys; sys.stdout.buffer.write(random.Random(1).randbytes($LARGE_MIB << 20))" \
  >"$SOURCE/media/tour.bin"
"$BUILDER" "$SOURCE" -o "$EXE" --arch $kind --info "Sorvex demo: the files of demo/sample." 2>&1 | sed "s/^/   /"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1
unzip -tq "$EXE" | sed 's/^/   unzip -t: /'
files=$(find "$SOURCE" -type f | wc -l)

folder=$(windows_path "$DEMO/unzipped")
echo "== 2. running sample.exe under Wine and operating its dialog"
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
shot() { windows_path "$DEMO/shots/$1" | sed 's/\\/\\\\/g'; }
# The driver's commands: the dialog as it comes up, the folder typed into
# its field, Unzip, the meter caught at a fifth of the run (the program held
# there while the screenshot is taken: a fast machine is done with the file
# in a fraction of a second), the final box;
# then the dialog once more on a screen of 192 dpi (200 %), where the stub,
# aware of the DPI, draws it at twice the size with every text in room; and
# the same file in German (192 dpi, then 96) and in Japanese (in the
# double-byte font), as "-lang TAG" asks for, whatever the locale.
cat >"$DEMO/work/demo.cmds" <<EOT
set-timeout 60000
start sample.exe
wait-box
expect-buttons Browse...,Unzip,Run Sorvex,Close,About,Help
set-field 106
type ${folder//\\/\\\\}
expect-field 106 ${folder//\\/\\\\}
screenshot main $(shot 1-dialog.png)
press Unzip
wait-progress 20 hold
screenshot main $(shot 2-meter.png)
resume
wait-text $files file(s) unzipped successfully
screenshot current $(shot 3-final-box.png)
press OK
wait-box
press Close
expect-exit 0
set-dpi 192
start sample.exe
wait-box
expect-unclipped 8 MS Sans Serif
screenshot main $(shot 4-dialog-192dpi.png)
press Close
expect-exit 1
start sample.exe -lang de
wait-box
expect-unclipped 8 MS Sans Serif
screenshot main $(shot 5-dialog-de-192dpi.png)
press 2
expect-exit 1
set-dpi 96
start sample.exe -lang de
wait-box
expect-unclipped 8 MS Sans Serif
screenshot main $(shot 6-dialog-de.png)
press 2
expect-exit 1
start sample.exe -lang ja
wait-box
screenshot main $(shot 7-dialog-ja.png)
press 2
expect-exit 1
EOT
(cd "$DEMO/work" && SORVEX_TIMEOUT_SCALE=$scale timeout $((180 * scale)) "$WINE" sorvex-driver.exe demo.cmds) \
  >"$DEMO/work/transcript.txt" 2>&1
driver=$?
stop_wine
echo "   what the driver saw and did:"
grep -v '^  started' "$DEMO/work/transcript.txt" | sed 's/^/   /'

echo "== 3. files unzipped into build/demo/unzipped"
status=$driver
if [ -z "$(ls -A "$DEMO/unzipped")" ]; then
  echo "   none: the self-extractor stopped at its dialog without unzipping"
else
  (cd "$DEMO/unzipped" && find . -type f -printf '   %P (%s bytes)\n' | sort)
  if diff -r "$SOURCE" "$DEMO/unzipped" >"$DEMO/work/diff.txt"; then
    echo "   all $files files match what went in"
  else
    echo "   they differ from what went in:"
    sed 's/^/   /' "$DEMO/work/diff.txt"
    status=1
  fi
fi

echo "== 4. screenshots"
for f in 1-dialog.png 2-meter.png 3-final-box.png 4-dialog-192dpi.png 5-dialog-de-192dpi.png 6-dialog-de.png \
  7-dialog-ja.png; do
  if [ -s "$DEMO/shots/$f" ]; then
    echo "   $DEMO/shots/$f"
  else
    echo "   $DEMO/shots/$f was not taken"
    status=1
  fi
done
[ $status = 0 ] && echo "== demo done" || echo "== demo FAILED"
exit $status
