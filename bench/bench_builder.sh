#!/bin/bash
# The builder: how small and how fast sorvex-build zips a folder, against
# Info-ZIP's `zip -9` and 7-Zip's best ZIP (`7z a -tzip -mx=9`), and what the
# smaller output costs the user: the stub's extraction speed (the native
# runner, sorvex-run) on the new output against the old, which deflated with
# zlib at level 9 (bench/zlib9_zip.py writes that archive again).
#
# For each corpus (bench/corpora.sh: headers, dlls, small), from one run of
# each tool on the same folder:
#   - sizes: the whole self-extractor (stub included) and its archive alone,
#     zip -9's and 7z -mx=9's archive; ratios ours/zip-9 and ours/7z-9;
#   - wall time, CPU time (user + system) and peak memory (/usr/bin/time)
#     of sorvex-build at its default level with one thread per core
#     (--jobs, the count shown), of zip -9 (one thread) and of 7z -mx=9 (its
#     own threads, one per core); ratios ours/zip-9 of wall and of CPU time.
#     The folder is read once before, so that no tool pays for a cold cache;
#     on a shared machine the CPU times move less than the wall times;
#   - extraction by sorvex-run of the new and of the old self-extractor,
#     median wall time of BENCH_RUNS rounds (default 5, alternating); ratio
#     new/old. The extracted files are compared with the folder first;
#   - the same size and time ratios at faster levels (BENCH_LEVELS, default
#     "10 11").
# Goals: ours <= 7z -mx=9 in size, wall time <= 2 x zip -9, extraction
# new/old <= 1.05; the summary says of each whether it was met or missed (a
# missed goal does not fail the bench).
#
# BENCH_LARGE=1 also builds a generated folder of about 2 GB once and
# reports sorvex-build's peak memory (maximum resident set, and its
# anonymous memory alone) with 1 and 2 workers (BENCH_LARGE_JOBS), against
# its piece size (4 MiB) times the workers, at the default level or
# BENCH_LARGE_LEVEL (the time depends on it: the default level deflates some
# 3 MB/s per core, level 6 ten times that; the memory little); BENCH_LARGE=only
# does that alone.
#
#   bench/bench_builder.sh [BUILD_DIR]      (default build/bench; make bench runs it)
set -euo pipefail

source "$(dirname "$0")/corpora.sh"
bench_prelude bench-builder "${1:-}" zip 7z python3 /usr/bin/time
OUT=$WORK/out
# Faster levels, measured beside the default one.
LEVELS=${BENCH_LEVELS:-10 11}
JOBS=$(nproc)

ratio() { awk "BEGIN {if ($2 > 0) printf \"%.3f\", $1 / $2; else printf \"n/a\"}"; }
size_of() { stat -c %s "$1"; }

# Runs a command (in folder $1) under /usr/bin/time; sets WALL (s), CPU (s,
# user + system) and RSS (KiB).
measured() {
  local folder=$1 log=$WORK/time.txt user sys
  shift
  (cd "$folder" && /usr/bin/time -f '%e %M %U %S' -o "$log" "$@" >/dev/null 2>&1) ||
    { echo "bench_builder: failed: $*" >&2; return 1; }
  read -r WALL RSS user sys <"$log"
  CPU=$(awk "BEGIN {print $user + $sys}")
}

# The bytes of the archive inside a self-extractor: from archiveStart to the
# end record's comment end (what `zip` or `7z` would have written).
archive_bytes() {
  PYTHONPATH=$ROOT/tests/builder python3 - "$1" <<'PY'
import struct, sys
import sfxfile
data = open(sys.argv[1], "rb").read()
cfg = sfxfile.read_config(data)
end = cfg["endRecordOffset"]
print(end + 22 + struct.unpack_from("<H", data, end + 20)[0] - cfg["archiveStart"])
PY
}

# Extracts self-extractor $1 with sorvex-run into the fresh folder $OUT;
# prints the wall time and the CPU time (user + system).
extract_time() {
  local TIMEFORMAT='%R %U %S' t
  rm -rf "$OUT"
  sync
  t=$({ time "$BUILD/sorvex-run" --folder "Z:${OUT//\//\\}" "$1" >/dev/null 2>&1; } 2>&1)
  echo "$t" | awk '{print $1, $2 + $3}'
}

status=0
summary=()
[ "${BENCH_LARGE:-0}" = only ] && CORPUS_NAMES=()
for name in "${CORPUS_NAMES[@]}"; do
  folder=$(corpus_folder "$name")
  files=$(find "$folder" -type f | wc -l)
  bytes=$(du -sb --apparent-size "$folder" | cut -f1)
  echo "== builder: $name ($files files, $((bytes / 1000000)) MB)"
  rm -f "$WORK/$name".*
  find "$folder" -type f -exec cat {} + >/dev/null  # every tool finds the files in the page cache
  measured "$folder" "$BUILD/sorvex-build" --quiet --jobs "$JOBS" --stub "$STUB" . -o "$WORK/$name.new.exe"
  ours_wall=$WALL ours_cpu=$CPU ours_rss=$RSS
  declare -A level_file=() level_wall=() level_cpu=() level_rss=()
  for level in $LEVELS; do
    measured "$folder" "$BUILD/sorvex-build" --quiet --jobs "$JOBS" --level "$level" --stub "$STUB" . \
      -o "$WORK/$name.level.exe"
    level_wall[$level]=$WALL level_cpu[$level]=$CPU level_rss[$level]=$RSS
    level_file[$level]=$(size_of "$WORK/$name.level.exe")
  done
  measured "$folder" zip -q -9 -r -X "$WORK/$name.zip9.zip" .
  zip_wall=$WALL zip_cpu=$CPU zip_rss=$RSS
  measured "$folder" 7z a -tzip -mx=9 -bd "$WORK/$name.7z9.zip" .
  sevenz_wall=$WALL sevenz_cpu=$CPU sevenz_rss=$RSS
  python3 "$ROOT/bench/zlib9_zip.py" "$folder" "$WORK/$name.old.zip"
  "$BUILD/sorvex-build" --quiet --stub "$STUB" "$WORK/$name.old.zip" -o "$WORK/$name.old.exe"

  ours_file=$(size_of "$WORK/$name.new.exe")
  ours=$(archive_bytes "$WORK/$name.new.exe")
  old=$(archive_bytes "$WORK/$name.old.exe")
  zip9=$(size_of "$WORK/$name.zip9.zip")
  sevenz9=$(size_of "$WORK/$name.7z9.zip")
  printf '  %-40s %12s %9s %9s %11s\n' "" bytes wall cpu "peak RSS"
  row() { printf '  %-40s %12d %8.2fs %8.2fs %7d KiB\n' "$@"; }
  row "sorvex-build --jobs $JOBS (whole file)" "$ours_file" "$ours_wall" "$ours_cpu" "$ours_rss"
  printf '  %-40s %12d\n' "sorvex-build (its archive)" "$ours"
  for level in $LEVELS; do
    row "sorvex-build --level $level (whole file)" "${level_file[$level]}" "${level_wall[$level]}" \
      "${level_cpu[$level]}" "${level_rss[$level]}"
  done
  printf '  %-40s %12d\n' "old builder, zlib -9 (its archive)" "$old"
  row "zip -9 (one thread)" "$zip9" "$zip_wall" "$zip_cpu" "$zip_rss"
  row "7z a -tzip -mx=9 (its threads)" "$sevenz9" "$sevenz_wall" "$sevenz_cpu" "$sevenz_rss"
  # The user's side: the new output must extract to the folder, and as fast.
  rm -rf "$OUT"
  "$BUILD/sorvex-run" --folder "Z:${OUT//\//\\}" "$WORK/$name.new.exe" >/dev/null 2>&1 || true
  if ! diff -r -q "$folder" "$OUT" >/dev/null; then
    echo "bench_builder: $name: what sorvex-run extracts from the new output differs from the folder" >&2
    status=1
  fi
  newWall="" oldWall="" newCpu="" oldCpu=""
  for ((round = 0; round < RUNS; round++)); do
    read -r w c <<<"$(extract_time "$WORK/$name.new.exe")"
    newWall+="$w " newCpu+="$c "
    read -r w c <<<"$(extract_time "$WORK/$name.old.exe")"
    oldWall+="$w " oldCpu+="$c "
  done
  newMedian=$(printf '%s\n' $newWall | median) oldMedian=$(printf '%s\n' $oldWall | median)
  newCpuMedian=$(printf '%s\n' $newCpu | median) oldCpuMedian=$(printf '%s\n' $oldCpu | median)
  printf '  extraction (sorvex-run, median of %d): new %.3fs (cpu %.3fs), old %.3fs (cpu %.3fs)\n' "$RUNS" \
    "$newMedian" "$newCpuMedian" "$oldMedian" "$oldCpuMedian"

  size_zip=$(ratio "$ours_file" "$zip9") size_7z=$(ratio "$ours_file" "$sevenz9")
  archive_7z=$(ratio "$ours" "$sevenz9")
  time_zip=$(ratio "$ours_wall" "$zip_wall") cpu_zip=$(ratio "$ours_cpu" "$zip_cpu")
  extract=$(ratio "$newMedian" "$oldMedian")
  printf '  ratios: size ours/zip-9 %s, ours/7z-9 %s (archive alone %s); wall ours/zip-9 %s (cpu %s);' \
    "$size_zip" "$size_7z" "$archive_7z" "$time_zip" "$cpu_zip"
  printf ' extraction new/old %s (cpu %s)\n' "$extract" "$(ratio "$newCpuMedian" "$oldCpuMedian")"
  for level in $LEVELS; do
    printf '  with --level %d: size ours/7z-9 %s; wall ours/zip-9 %s (cpu %s)\n' "$level" \
      "$(ratio "${level_file[$level]}" "$sevenz9")" "$(ratio "${level_wall[$level]}" "$zip_wall")" \
      "$(ratio "${level_cpu[$level]}" "$zip_cpu")"
  done
  summary+=("$(printf '%-8s size/zip-9 %s  size/7z-9 %s, archive %s  wall/zip-9 %s, cpu %s  extraction new/old %s' \
    "$name" "$size_zip" "$(judged "$size_7z" "<=" 1)" "$archive_7z" "$(judged "$time_zip" "<=" 2)" "$cpu_zip" \
    "$(judged "$extract" "<=" 1.05)")")
done
[ ${#summary[@]} -gt 0 ] && echo "== builder summary ($(nproc) cores, sorvex-build --jobs $JOBS, zip -9 on one;" \
  "whole self-extractor against the bare archives; goals: size/7z-9 <= 1, wall/zip-9 <= 2, extraction new/old <= 1.05)"
[ ${#summary[@]} -gt 0 ] && printf '  %s\n' "${summary[@]}"
rm -rf "$OUT"

# ---- Peak memory on a large folder (BENCH_LARGE=1) ---------------------------------

if [ "${BENCH_LARGE:-0}" != 0 ]; then
  large=$WORK/large
  if [ ! -f "$large.done" ]; then
    # About 2 GB: four files of 400 MB each (the headers corpus as one
    # stream, over and over) and the headers folder six times over.
    rm -rf "$large"
    mkdir -p "$large"
    tar -C "$HEADERS" -cf "$WORK/headers.tar" .
    for i in 1 2 3 4; do
      for ((k = 0; k < 400000000 / $(size_of "$WORK/headers.tar"); k++)); do cat "$WORK/headers.tar"; done \
        >"$large/big$i.bin"
    done
    for i in 1 2 3 4 5 6; do cp -r "$HEADERS" "$large/headers$i"; done
    rm -f "$WORK/headers.tar"
    touch "$large.done"
  fi
  echo "== builder: peak memory on a large folder ($(du -sb --apparent-size "$large" | cut -f1) bytes," \
    "$(find "$large" -type f | wc -l) files; pieces of 4 MiB)"
  # /usr/bin/time's peak resident set counts the pages of files mapped in
  # too: the read-back maps the whole output. The anonymous memory (the
  # builder's own buffers) is sampled apart from /proc, every 0.1 s.
  LARGE_LEVEL=${BENCH_LARGE_LEVEL:-12}
  echo "  (at --level $LARGE_LEVEL)"
  for jobs in ${BENCH_LARGE_JOBS:-1 2}; do
    (cd "$large" && /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$BUILD/sorvex-build" --quiet --jobs "$jobs" \
      --stub "$STUB" --level "$LARGE_LEVEL" . -o "$WORK/large.exe") &
    anon=0
    while kill -0 $! 2>/dev/null; do
      for pid in $(pgrep -f "sorvex-build --quiet --jobs $jobs --stub" || true); do
        a=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        [ "${a:-0}" -gt "$anon" ] && anon=$a
      done
      sleep 0.1
    done
    wait $! || { echo "bench_builder: the large folder failed to build" >&2; status=1; }
    read -r WALL RSS <"$WORK/time.txt"
    printf '  --jobs %d: %7.1fs, peak RSS %d KiB, peak anonymous %d KiB (%.1f x jobs x 4 MiB), output %d bytes\n' \
      "$jobs" "$WALL" "$RSS" "$anon" "$(awk "BEGIN {print $anon / ($jobs * 4096)}")" "$(size_of "$WORK/large.exe")"
    rm -f "$WORK/large.exe"
  done
fi
exit $status
