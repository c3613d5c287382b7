# What the end-to-end benchmarks share (sourced by bench_*.sh): the checks
# they start with, and the three corpora, as folders:
#   headers  the mingw-w64 headers (text, ~1,600 files, ~62 MB)
#   dlls     the first BENCH_DLL_BYTES (default 40,000,000) bytes' worth of
#            Wine's 32-bit DLLs, by name (binary)
#   small    10,000 text files of 1-4 KB in 100 folders, the same on every
#            machine
# BENCH_CORPORA="dlls small" runs a bench on some of them only.
# corpus_folder NAME prints the folder of corpus NAME, making it first under
# $CORPORA (set by the caller) when it is not there yet.
#
# bench_prelude NAME BUILD_DIR TOOL... sets ROOT (the tree), BUILD (BUILD_DIR,
# default build/bench), RUNS (BENCH_RUNS, default 5), CORPORA and WORK
# (BUILD/NAME, made here), checks that each TOOL is there and that BUILD
# holds sorvex-run and sorvex-build, and sets STUB to the 32-bit stub (built
# when missing).
HEADERS=/usr/share/mingw-w64/include
DLLS=/usr/lib/i386-linux-gnu/wine/i386-windows
DLL_BYTES=${BENCH_DLL_BYTES:-40000000}
SMALL_FILES=10000
read -r -a CORPUS_NAMES <<<"${BENCH_CORPORA:-headers dlls small}"

make_small_files() {
  python3 - "$1" "$SMALL_FILES" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(2026)
words = ["extract", "archive", "folder", "window", "block", "chunk", "stream", "entry", "header",
         "volume", "progress", "meter", "table", "symbol", "length", "distance", "literal"]
for i in range(count):
    folder = os.path.join(root, "d%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1024, 4096)
    text, line = [], []
    while sum(map(len, text)) < size:
        line.append(rng.choice(words) if rng.random() < 0.8 else "%x" % rng.getrandbits(24))
        if len(line) == 10:
            text.append(" ".join(line) + "\n")
            line = []
    with open(os.path.join(folder, "f%05d.txt" % i), "w") as f:
        f.write("".join(text)[:size])
PY
}

make_dll_folder() {
  local total=0 size f
  mkdir -p "$1"
  for f in $(cd "$DLLS" && ls | sort); do
    size=$(stat -c %s "$DLLS/$f")
    [ $((total + size)) -gt "$DLL_BYTES" ] && break
    cp -p "$DLLS/$f" "$1/"
    total=$((total + size))
  done
}

corpus_folder() {
  local name=$1 folder=$CORPORA/$1
  if [ "$name" = headers ]; then
    echo "$HEADERS"
    return
  fi
  if [ ! -f "$folder.done" ]; then
    rm -rf "$folder"
    mkdir -p "$CORPORA"
    case $name in
      dlls) make_dll_folder "$folder" ;;
      small) make_small_files "$folder" ;;
    esac
    touch "$folder.done"
  fi
  echo "$folder"
}

bench_prelude() {
  local name=$1 tool
  ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  BUILD=$(cd "${2:-$ROOT/build/bench}" && pwd)
  RUNS=${BENCH_RUNS:-5}
  CORPORA=$BUILD/bench-corpora
  WORK=$BUILD/$name
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make setup)" >&2; exit 1; }
  done
  [ -x "$BUILD/sorvex-run" ] && [ -x "$BUILD/sorvex-build" ] ||
    { echo "bench: $BUILD has no sorvex-run/sorvex-build" >&2; exit 1; }
  STUB=$ROOT/build/win32/sorvex-stub.exe
  [ -f "$STUB" ] || make -C "$ROOT" win32 >/dev/null
  mkdir -p "$WORK"
}

# Makes WORK/NAME-9.zip (zip -9) of corpus $1 in folder $2, unless it is there.
make_corpus_zip() {
  local zip=$2/$1-9.zip
  [ -f "$zip" ] && return 0
  mkdir -p "$2"
  (cd "$(corpus_folder "$1")" && zip -q -9 -r -X "$zip" .)
}

# ---- Measuring ---------------------------------------------------------------------

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }

# A measured value with its goal and verdict, "0.42 (goal <= 0.5: met)" or
# "... missed)": judged VALUE OP GOAL, OP "<=" or ">=". A missed goal is
# reported, never a failure of make bench.
judged() {
  awk -v value="$1" -v op="$2" -v goal="$3" 'BEGIN {
    met = op == "<=" ? value + 0 <= goal + 0 : value + 0 >= goal + 0
    printf "%s (goal %s %s: %s)", value, op, goal, met ? "met" : "missed"
  }'
}

# Says on stderr (as bench $1) when folder $OUT holds other than $files
# files after an extraction by tool $2.
check_file_count() {
  local got
  got=$(find "$OUT" -type f | wc -l)
  [ "$got" = "$files" ] || echo "$1: $2 extracted $got of $files files" >&2
}

# Runs the command CMD (an array) once under strace -f -c into file $1, from
# a fresh $OUT. call_count LOG NAME then reads the calls of system call NAME
# ("total": all of them) from that summary ("% time, seconds, usecs/call,
# calls, [errors,] syscall").
strace_run() {
  rm -rf "$OUT"
  strace -f -c -o "$1" "${CMD[@]}" >/dev/null 2>&1 || true
}
call_count() { awk -v name="$2" '$NF == name {c = $4} END {print c + 0}' "$1"; }

# The stubs that the Wine benches run, in kinds: x64, and x86 where the kernel
# runs i386 programs itself (emulated, its times would be the emulator's).
# Each is built as the tree builds it now (ninja does nothing when it is
# current); $1 names the bench in an error.
make_wine_stubs() {
  local kind flavour
  kinds=(x64)
  [ "$(i386_mode)" = native ] && kinds+=(x86)
  for kind in "${kinds[@]}"; do
    flavour=win64
    [ "$kind" = x86 ] && flavour=win32
    make -C "$ROOT" "$flavour" >/dev/null 2>&1 || { echo "$1: make $flavour failed" >&2; exit 1; }
  done
}
