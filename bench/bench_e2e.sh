#!/bin/bash
# End-to-end extraction speed: the same archive extracted, each time into a
# fresh folder, by sorvex-run from a self-extractor (the system's own start-up
# and extraction code, built for Release), by Info-ZIP unzip, by unzipsfx (its
# self-extractor) and by 7z. Two archives: the mingw-w64 headers (text, ~1,600
# files) and a set of Wine's DLLs (binary, ~40 MB). Prints the median of
# BENCH_RUNS runs (default 5) and each tool's time relative to sorvex-run.
#
#   bench/bench_e2e.sh [BUILD_DIR]      (default build/bench; make bench runs it)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/bench}" && pwd)
RUNS=${BENCH_RUNS:-5}
WORK=$BUILD/bench-e2e
HEADERS=/usr/share/mingw-w64/include
DLLS=/usr/lib/i386-linux-gnu/wine/i386-windows
DLL_BYTES=${BENCH_DLL_BYTES:-40000000}

for tool in zip unzip unzipsfx 7z; do
  command -v "$tool" >/dev/null || { echo "bench_e2e: $tool is missing (make setup)" >&2; exit 1; }
done
[ -x "$BUILD/sorvex-run" ] && [ -x "$BUILD/sorvex-build" ] ||
  { echo "bench_e2e: $BUILD has no sorvex-run/sorvex-build" >&2; exit 1; }
STUB=$ROOT/build/win32/sorvex-stub.exe
[ -f "$STUB" ] || make -C "$ROOT" win32 >/dev/null

mkdir -p "$WORK"

# ---- The archives (made once, kept between runs) -----------------------------
prepare() {
  local name=$1
  local zip=$WORK/$name.zip
  if [ ! -f "$zip" ]; then
    case $name in
      headers) (cd "$HEADERS" && zip -q -r -X "$zip" .) ;;
      dlls)
        # The first DLL_BYTES bytes' worth of DLLs, by name.
        local list=$WORK/dlls.list total=0 size f
        : >"$list"
        for f in $(cd "$DLLS" && ls | sort); do
          size=$(stat -c %s "$DLLS/$f")
          [ $((total + size)) -gt "$DLL_BYTES" ] && break
          echo "$f" >>"$list"
          total=$((total + size))
        done
        (cd "$DLLS" && zip -q -X "$zip" -@ <"$list") ;;
    esac
  fi
  "$BUILD/sorvex-build" --stub "$STUB" "$zip" -o "$WORK/$name.exe" >/dev/null
  cat "$(command -v unzipsfx)" "$zip" >"$WORK/$name.sfx"
  zip -q -A "$WORK/$name.sfx"
  chmod +x "$WORK/$name.sfx"
}

# ---- Timing ----------------------------------------------------------------------
OUT=$WORK/out

# Runs one extraction of archive $2 by tool $1 into the fresh folder $OUT.
extract() {
  local tool=$1 name=$2
  case $tool in
    sorvex-run) "$BUILD/sorvex-run" --folder "Z:${OUT//\//\\}" "$WORK/$name.exe" >/dev/null 2>&1 ;;
    unzip) unzip -q "$WORK/$name.zip" -d "$OUT" ;;
    unzipsfx) mkdir -p "$OUT" && (cd "$OUT" && "$WORK/$name.sfx" -q) ;;
    7z) 7z x -y -bso0 -bsp0 -o"$OUT" "$WORK/$name.zip" ;;
  esac
}

# Wall time in seconds of one extraction (the folder removal is not timed).
timed() {
  local start end
  rm -rf "$OUT"
  sync
  start=$(date +%s.%N)
  extract "$1" "$2" >/dev/null
  end=$(date +%s.%N)
  awk "BEGIN {print $end - $start}"
  local got
  got=$(find "$OUT" -type f | wc -l)
  [ "$got" = "$files" ] || echo "bench_e2e: $1 extracted $got of $files files" >&2
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

TOOLS=(sorvex-run unzip unzipsfx 7z)
status=0
for name in headers dlls; do
  prepare "$name"
  # The output must be what unzip gives before its speed means anything.
  rm -rf "$OUT" "$WORK/reference"
  extract sorvex-run "$name" >/dev/null
  unzip -q "$WORK/$name.zip" -d "$WORK/reference"
  if ! diff -r -q "$OUT" "$WORK/reference" >/dev/null; then
    echo "bench_e2e: $name: sorvex-run's output differs from unzip's" >&2
    status=1
  fi
  files=$(find "$WORK/reference" -type f | wc -l)
  bytes=$(du -sb "$WORK/reference" | cut -f1)
  echo "== e2e extraction: $name ($files files, $((bytes / 1000000)) MB; median of $RUNS)"
  # Rounds of one run per tool, so that a change in the machine's load
  # falls on every tool alike.
  declare -A samples=() seconds=()
  for ((round = 0; round < RUNS; round++)); do
    for tool in "${TOOLS[@]}"; do samples[$tool]+="$(timed "$tool" "$name") "; done
  done
  for tool in "${TOOLS[@]}"; do
    seconds[$tool]=$(printf '%s\n' ${samples[$tool]} | median)
  done
  fastest=""
  for tool in "${TOOLS[@]:1}"; do
    if [ -z "$fastest" ] || awk "BEGIN {exit !(${seconds[$tool]} < ${seconds[$fastest]})}"; then
      fastest=$tool
    fi
  done
  for tool in "${TOOLS[@]}"; do
    printf '  %-11s %8.3f s   %5.2fx sorvex-run\n' "$tool" "${seconds[$tool]}" \
      "$(awk "BEGIN {print ${seconds[$tool]} / ${seconds[sorvex-run]}}")"
  done
  printf '  sorvex-run / fastest other (%s): %.2f\n' "$fastest" \
    "$(awk "BEGIN {print ${seconds[sorvex-run]} / ${seconds[$fastest]}}")"
  unset samples seconds
done
rm -rf "$OUT" "$WORK/reference"
exit $status
