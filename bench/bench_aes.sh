#!/bin/bash
# AES entries against plain ones: the mingw-w64 headers (~1,600 text files,
# deflated by sorvex-build) made into two self-extractors, one plain and one
# with --encrypt aes256, both extracted by sorvex-run (the stub's own
# start-up and extraction code, built for Release) into a fresh folder each
# time. Prints the median wall and CPU time of BENCH_RUNS rounds (default 5;
# each round runs both, so that a change in the machine's load falls on both
# alike) and the ratio AES/plain, whose goal is at most 2. Every AES entry
# costs a key derivation (PBKDF2-HMAC-SHA1, 1,000 rounds) besides the
# decryption and the code of its bytes.
#
#   bench/bench_aes.sh [BUILD_DIR]      (default build/bench; make bench runs it)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/bench}" && pwd)
RUNS=${BENCH_RUNS:-5}
WORK=$BUILD/bench-aes
HEADERS=/usr/share/mingw-w64/include
GOAL=2.0

[ -d "$HEADERS" ] || { echo "bench_aes: $HEADERS is missing (make setup)" >&2; exit 1; }
[ -x "$BUILD/sorvex-run" ] && [ -x "$BUILD/sorvex-build" ] ||
  { echo "bench_aes: $BUILD has no sorvex-run/sorvex-build" >&2; exit 1; }
STUB=$ROOT/build/win32/sorvex-stub.exe
[ -f "$STUB" ] || make -C "$ROOT" win32 >/dev/null

rm -rf "$WORK"
mkdir -p "$WORK"
echo "bench password" >"$WORK/secret.txt"
"$BUILD/sorvex-build" -q --stub "$STUB" "$HEADERS" -o "$WORK/plain.exe"
"$BUILD/sorvex-build" -q --stub "$STUB" --encrypt aes256 --password-file "$WORK/secret.txt" "$HEADERS" \
  -o "$WORK/aes.exe" 2>/dev/null

# One extraction; prints "wall cpu" in seconds.
extract() {
  local exe=$1 out=$WORK/out
  rm -rf "$out"
  /usr/bin/time -f "%e %U %S" -o "$WORK/time.txt" \
    "$BUILD/sorvex-run" --password-file "$WORK/secret.txt" --folder "Z:${out//\//\\}" "$exe" >/dev/null 2>&1 ||
    { echo "bench_aes: $exe did not extract" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$WORK/time.txt"
}

: >"$WORK/plain.times"
: >"$WORK/aes.times"
for _ in $(seq "$RUNS"); do
  extract "$WORK/plain.exe" >>"$WORK/plain.times"
  extract "$WORK/aes.exe" >>"$WORK/aes.times"
done
diff -r "$HEADERS" "$WORK/out" >/dev/null || { echo "bench_aes: the AES tree differs from the headers" >&2; exit 1; }

ENTRIES=$(find "$HEADERS" -type f | wc -l)
python3 - "$WORK" "$GOAL" "$RUNS" "$ENTRIES" <<'PY'
import statistics, sys
work, goal, runs, entries = sys.argv[1], float(sys.argv[2]), sys.argv[3], int(sys.argv[4])
def medians(name):
    rows = [tuple(map(float, l.split())) for l in open(f"{work}/{name}.times")]
    return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
plain, aes = medians("plain"), medians("aes")
print(f"headers, deflated, sorvex-run (native runner), median of {runs}:")
print(f"  plain    wall {plain[0]:6.2f} s   cpu {plain[1]:6.2f} s")
print(f"  AES-256  wall {aes[0]:6.2f} s   cpu {aes[1]:6.2f} s")
ratio = aes[0] / plain[0] if plain[0] else float("inf")
print(f"  AES/plain wall {ratio:.2f} (goal <= {goal}: {'met' if ratio <= goal else 'missed'})")
# Mostly the key derivation, which every entry needs for its own salt.
print(f"  AES cost per entry ({entries} files): {1000 * (aes[1] - plain[1]) / entries:.2f} ms of cpu")
PY
