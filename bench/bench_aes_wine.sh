#!/bin/bash
# AES entries against plain ones in the product itself: the 64-bit stub
# under 64-bit Wine (and the 32-bit one where the kernel runs i386 programs
# itself), the mingw-w64 headers (~1,600 text files, deflated by
# sorvex-build) made into two self-extractors, one plain and one with
# --encrypt aes256. The Wine tests' driver runs each as
# "setup.exe -auto FOLDER" and, for the AES one, types the password at the
# prompt; both go through the driver, so its own cost falls on both alike.
# In one Xvfb server with a window manager and one Wine server kept up, as
# bench_wine.sh does.
#
# Prints the median wall time of BENCH_RUNS rounds (default 3; each round
# runs both) and the ratio AES/plain, whose goal is at most 2.
#
#   bench/bench_aes_wine.sh [BUILD_DIR]      (default build/bench; make bench runs it)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/bench}" && pwd)
RUNS=${BENCH_RUNS:-3}
WORK=$BUILD/bench-aes-wine
HEADERS=/usr/share/mingw-w64/include
PASSWORD="bench password"
GOAL=2.0

source "$ROOT/tests/wine/wine-common.sh"
source "$ROOT/bench/corpora.sh"

[ -d "$HEADERS" ] || { echo "bench_aes_wine: $HEADERS is missing (make setup)" >&2; exit 1; }
[ -x "$BUILD/sorvex-build" ] || { echo "bench_aes_wine: $BUILD has no sorvex-build" >&2; exit 1; }
make_wine_stubs bench_aes_wine

run_in_xvfb "$ROOT/bench/bench_aes_wine.sh" "$@"

rm -rf "$WORK"
mkdir -p "$WORK"
use_wine_prefix "$WORK/prefix"
start_wine "$WORK/wineboot.log"
trap stop_wine EXIT

echo "$PASSWORD" >"$WORK/secret.txt"
OUT=$(windows_path "$WORK/out")
for kind in "${kinds[@]}"; do
  cp "$(driver_of "$kind")" "$WORK/driver-$kind.exe"
  "$BUILD/sorvex-build" -q --stub "$(stub_of "$kind")" "$HEADERS" -o "$WORK/plain-$kind.exe"
  "$BUILD/sorvex-build" -q --stub "$(stub_of "$kind")" --encrypt aes256 --password-file "$WORK/secret.txt" \
    "$HEADERS" -o "$WORK/aes-$kind.exe" 2>/dev/null
  printf 'set-timeout 300000\nstart plain-%s.exe -auto %s\nexpect-exit 0\n' "$kind" "$OUT" >"$WORK/plain-$kind.cmds"
  printf '%s\n' "set-timeout 300000" "start aes-$kind.exe -auto $OUT" \
    'wait-text This self-extracting Zip file is password protected.\n\nPlease type the &password:' \
    "set-field 402 $PASSWORD" "press OK" "expect-exit 0" >"$WORK/aes-$kind.cmds"
done

# One extraction through the driver into a fresh folder: its wall time in
# seconds; the tree must be the headers.
timed() {
  local what=$1 kind=$2 TIMEFORMAT='%R' t
  rm -rf "$WORK/out"
  sync
  t=$({ time (cd "$WORK" && "$WINE" "driver-$kind.exe" "$what-$kind.cmds" >"$WORK/driver.log" 2>&1); } 2>&1) ||
    { echo "bench_aes_wine: $what-$kind.exe did not extract:" >&2; tail -5 "$WORK/driver.log" >&2; exit 1; }
  diff -r -q "$HEADERS" "$WORK/out" >/dev/null ||
    { echo "bench_aes_wine: $what-$kind.exe unzipped a tree other than the headers" >&2; exit 1; }
  echo "$t"
}

entries=$(find "$HEADERS" -type f | wc -l)
[ "$(i386_mode)" = native ] || echo "   (the x86 stub is not timed: this kernel runs i386 programs only through an emulator)"
for kind in "${kinds[@]}"; do
  plain=() aes=()
  for _ in $(seq "$RUNS"); do
    plain+=("$(timed plain "$kind")")
    aes+=("$(timed aes "$kind")")
  done
  p=$(printf '%s\n' "${plain[@]}" | median)
  a=$(printf '%s\n' "${aes[@]}" | median)
  r=$(ratio "$a" "$p")
  echo "headers ($entries files), deflated, the $kind stub under Wine, median of $RUNS:"
  printf '  plain    %6.2f s\n  AES-256  %6.2f s\n' "$p" "$a"
  verdict=missed
  awk "BEGIN {exit !($r <= $GOAL)}" && verdict=met
  echo "  AES/plain $r (goal <= $GOAL: $verdict)"
done
rm -rf "$WORK/out"
