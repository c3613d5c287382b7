#!/bin/bash
# End-to-end extraction speed: the same archive extracted, each time into a
# fresh folder, by sorvex-run from a self-extractor (the system's own start-up
# and extraction code, built for Release), by Info-ZIP unzip and by 7z. No
# other self-extractor stub is run: we keep our work clear of theirs. Two
# archives: the mingw-w64 headers (text, ~1,600 files) and a set of Wine's
# DLLs (binary, ~40 MB). Prints the median wall
# and CPU time of BENCH_RUNS runs (default 5) and each tool's time relative to
# sorvex-run's. sorvex-run writes its output in 2048-byte blocks throughout.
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

for tool in zip unzip 7z; do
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
}

# ---- Timing ----------------------------------------------------------------------
OUT=$WORK/out

# Runs one extraction of archive $2 by tool $1 into the fresh folder $OUT.
extract() {
  local tool=$1 name=$2
  case $tool in
    sorvex-run) "$BUILD/sorvex-run" --folder "Z:${OUT//\//\\}" "$WORK/$name.exe" >/dev/null 2>&1 ;;
    unzip) unzip -q "$WORK/$name.zip" -d "$OUT" ;;
    7z) 7z x -y -bso0 -bsp0 -o"$OUT" "$WORK/$name.zip" ;;
  esac
}

# One extraction: "wall cpu" in seconds (cpu = user + system time of the
# tool and its children). The folder removal is not timed.
timed() {
  local TIMEFORMAT='%R %U %S' t got
  rm -rf "$OUT"
  sync
  t=$({ time extract "$1" "$2" >/dev/null 2>&1; } 2>&1)
  echo "$t" | awk '{print $1, $2 + $3}'
  got=$(find "$OUT" -type f | wc -l)
  [ "$got" = "$files" ] || echo "bench_e2e: $1 extracted $got of $files files" >&2
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

TOOLS=(sorvex-run unzip 7z)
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
  # falls on every tool alike. Wall time is what a user waits; CPU time is
  # steadier on a shared machine.
  declare -A wall=() cpu=() wallMedian=() cpuMedian=()
  for ((round = 0; round < RUNS; round++)); do
    for tool in "${TOOLS[@]}"; do
      read -r w c <<<"$(timed "$tool" "$name")"
      wall[$tool]+="$w "
      cpu[$tool]+="$c "
    done
  done
  for tool in "${TOOLS[@]}"; do
    wallMedian[$tool]=$(printf '%s\n' ${wall[$tool]} | median)
    cpuMedian[$tool]=$(printf '%s\n' ${cpu[$tool]} | median)
  done
  fastest=""
  for tool in "${TOOLS[@]:1}"; do
    if [ -z "$fastest" ] || awk "BEGIN {exit !(${wallMedian[$tool]} < ${wallMedian[$fastest]})}"; then
      fastest=$tool
    fi
  done
  printf '  %-11s %8s %6s   %8s %6s\n' tool wall ratio cpu ratio
  for tool in "${TOOLS[@]}"; do
    printf '  %-11s %7.3fs %6.2f   %7.3fs %6.2f\n' "$tool" "${wallMedian[$tool]}" \
      "$(awk "BEGIN {print ${wallMedian[$tool]} / ${wallMedian[sorvex-run]}}")" "${cpuMedian[$tool]}" \
      "$(awk "BEGIN {print ${cpuMedian[$tool]} / ${cpuMedian[sorvex-run]}}")"
  done
  printf '  (ratio: time / sorvex-run time) sorvex-run / fastest other (%s): wall %.2f, cpu %.2f\n' \
    "$fastest" "$(awk "BEGIN {print ${wallMedian[sorvex-run]} / ${wallMedian[$fastest]}}")" \
    "$(awk "BEGIN {print ${cpuMedian[sorvex-run]} / ${cpuMedian[$fastest]}}")"
  unset wall cpu wallMedian cpuMedian
done
rm -rf "$OUT" "$WORK/reference"
exit $status
