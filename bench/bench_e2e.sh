#!/bin/bash
# End-to-end extraction speed: the same archive extracted, each time into a
# fresh folder, by sorvex-run from a self-extractor (the system's own start-up
# and extraction code, built for Release), by Info-ZIP unzip and by 7z, and
# the floor: `cp -r` of the extracted tree, the same files and bytes from the
# page cache with no archive to read and nothing to inflate. No other
# self-extractor stub is run: we keep our work clear of theirs.
#
# The floor goal also counts inflating: ours against the floor plus
# libdeflate's time to inflate the same entries in memory
# (sorvex_bench_libdeflate_floor, median of 5 passes), "ours/(floor+inflate)".
#
# Three archives, all made with zip -9 (NAME-9.zip, kept between runs): the mingw-w64 headers (text, ~1,600
# files), a set of Wine's DLLs (binary, ~40 MB) and many small files (10,000
# text files of 1-4 KB in 100 folders). For each it prints the median wall
# and CPU time of BENCH_RUNS rounds (default 5; each round runs every tool
# once, so that a change in the machine's load falls on all alike), the
# ratios ours/7z, ours/unzip and ours/floor, and, when strace is there, the
# system calls each extractor makes per MB of output (strace -c -f). The
# summary says of each goal whether it was met or missed; a missed goal
# does not fail the bench.
#
#   bench/bench_e2e.sh [BUILD_DIR]      (default build/bench; make bench runs it)
set -euo pipefail

source "$(dirname "$0")/corpora.sh"
bench_prelude bench-e2e "${1:-}" zip unzip 7z python3
[ -x "$BUILD/sorvex_bench_libdeflate_floor" ] ||
  { echo "bench_e2e: $BUILD has no sorvex_bench_libdeflate_floor (make bench builds it)" >&2; exit 1; }

# ---- The archives (made once, kept between runs) -----------------------------

prepare() {
  local name=$1
  local zip=$WORK/$name-9.zip
  [ -f "$zip" ] || (cd "$(corpus_folder "$name")" && zip -q -9 -r -X "$zip" .)
  "$BUILD/sorvex-build" --stub "$STUB" "$zip" -o "$WORK/$name.exe" >/dev/null
}

# libdeflate's time in seconds to inflate in memory the entries of archive
# $1 (their packed bytes are copied out first, by Python's zipfile).
libdeflate_time() {
  local streams=$WORK/$1.streams
  python3 - "$WORK/$1-9.zip" "$streams" <<'PY'
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "rb") as f, open(sys.argv[2], "wb") as out:
    for info in z.infolist():
        if info.is_dir():
            continue
        f.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        f.seek(info.header_offset + 30 + name_length + extra_length)
        out.write(struct.pack("<III", info.compress_type, info.compress_size, info.file_size))
        out.write(f.read(info.compress_size))
PY
  "$BUILD/sorvex_bench_libdeflate_floor" "$streams" 5
  rm -f "$streams"
}

# ---- Timing ----------------------------------------------------------------------
OUT=$WORK/out
REFERENCE=$WORK/reference

# The command by which tool $1 extracts archive $2 into $OUT, in CMD.
command_for() {
  case $1 in
    ours) CMD=("$BUILD/sorvex-run" --folder "Z:${OUT//\//\\}" "$WORK/$2.exe") ;;
    unzip) CMD=(unzip -q "$WORK/$2-9.zip" -d "$OUT") ;;
    7z) CMD=(7z x -y -bso0 -bsp0 -o"$OUT" "$WORK/$2-9.zip") ;;
    floor) CMD=(cp -r "$REFERENCE" "$OUT") ;;
  esac
}

# Runs one extraction of archive $2 by tool $1 into the fresh folder $OUT.
extract() {
  command_for "$1" "$2"
  "${CMD[@]}" >/dev/null 2>&1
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


# System calls of one extraction by tool $1 of archive $2: "total reads writes".
syscalls() {
  local log=$WORK/strace.txt
  rm -rf "$OUT"
  command_for "$1" "$2"
  strace -c -f -o "$log" "${CMD[@]}" >/dev/null 2>&1 || true
  # strace -c: "% time, seconds, usecs/call, calls, [errors,] syscall".
  awk '$NF == "total" {t = $4} $NF == "read" {r = $4} $NF == "write" {w = $4}
       END {print t + 0, r + 0, w + 0}' "$log"
}

TOOLS=(ours 7z unzip floor)
status=0
summary=()
for name in "${CORPUS_NAMES[@]}"; do
  prepare "$name"
  # The output must be what unzip gives before its speed means anything.
  rm -rf "$OUT" "$REFERENCE"
  extract ours "$name" >/dev/null
  unzip -q "$WORK/$name-9.zip" -d "$REFERENCE"
  if ! diff -r -q "$OUT" "$REFERENCE" >/dev/null; then
    echo "bench_e2e: $name: sorvex-run's output differs from unzip's" >&2
    status=1
  fi
  files=$(find "$REFERENCE" -type f | wc -l)
  bytes=$(du -sb "$REFERENCE" | cut -f1)
  mb=$(awk "BEGIN {print $bytes / 1e6}")
  echo "== e2e extraction: $name ($files files, $((bytes / 1000000)) MB; median of $RUNS rounds)"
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
  printf '  %-22s %8s %8s\n' tool wall cpu
  for tool in "${TOOLS[@]}"; do
    label=$tool
    case $tool in
      ours) label="ours (sorvex-run)" ;;
      7z) label="7z x" ;;
      unzip) label="unzip" ;;
      floor) label="floor (cp -r)" ;;
    esac
    printf '  %-22s %7.3fs %7.3fs\n' "$label" "${wallMedian[$tool]}" "${cpuMedian[$tool]}"
  done
  inflate=$(libdeflate_time "$name")
  floorInflate=$(awk "BEGIN {print ${wallMedian[floor]} + $inflate}")
  printf '  %-22s %7.3fs\n' "libdeflate in memory" "$inflate"
  w7=$(ratio "${wallMedian[ours]}" "${wallMedian[7z]}")
  wu=$(ratio "${wallMedian[ours]}" "${wallMedian[unzip]}")
  wf=$(ratio "${wallMedian[ours]}" "${wallMedian[floor]}")
  wfi=$(ratio "${wallMedian[ours]}" "$floorInflate")
  printf '  ratios (wall): ours/7z %s   ours/unzip %s   ours/floor %s   ours/(floor+inflate) %s\n' "$w7" "$wu" \
    "$wf" "$wfi"
  printf '  ratios (cpu):  ours/7z %s   ours/unzip %s   ours/floor %s\n' \
    "$(ratio "${cpuMedian[ours]}" "${cpuMedian[7z]}")" "$(ratio "${cpuMedian[ours]}" "${cpuMedian[unzip]}")" \
    "$(ratio "${cpuMedian[ours]}" "${cpuMedian[floor]}")"
  calls=""
  if command -v strace >/dev/null; then
    for tool in ours 7z; do
      read -r total reads writes <<<"$(syscalls "$tool" "$name")"
      printf '  system calls, %-5s %7d in all (%d read, %d write): %.0f per MB\n' "$tool" "$total" "$reads" \
        "$writes" "$(awk "BEGIN {print $total / $mb}")"
      [ "$tool" = ours ] && calls=$(awk "BEGIN {printf \"%.0f\", $total / $mb}")
    done
  else
    echo "  system calls: strace is missing (make setup installs it)"
  fi
  summary+=("$(printf '%-8s ours/7z %s  ours/unzip %s  ours/floor %s  ours/(floor+inflate) %s  calls/MB %s' \
    "$name" "$(judged "$w7" "<=" 0.5)" "$wu" "$wf" "$(judged "$wfi" "<=" 1.6)" "${calls:-n/a}")")
  unset wall cpu wallMedian cpuMedian
done
echo "== e2e summary (wall time; goals: ours/7z <= 0.5, ours/(floor+inflate) <= 1.6)"
printf '  %s\n' "${summary[@]}"
rm -rf "$OUT" "$REFERENCE"
exit $status
