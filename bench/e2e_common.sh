# What the end-to-end benchmarks share (sourced by bench_e2e.sh and
# bench_wine.sh): the three archives they extract, all made with zip -9 and
# kept between runs as WORK/NAME-9.zip,
#   headers  the mingw-w64 headers (text, ~1,600 files)
#   dlls     a set of Wine's DLLs (binary, ~40 MB)
#   small    10,000 text files of 1-4 KB in 100 folders, the same on every machine
# and the small steps of their measuring.
CORPORA=(headers dlls small)
CORPUS_HEADERS=/usr/share/mingw-w64/include
CORPUS_DLLS=/usr/lib/i386-linux-gnu/wine/i386-windows
CORPUS_DLL_BYTES=${BENCH_DLL_BYTES:-40000000}
CORPUS_SMALL_FILES=10000

# Writes the small-files tree into folder $1.
make_small_files() {
  python3 - "$1" "$CORPUS_SMALL_FILES" <<'PY'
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

# Makes WORK/NAME-9.zip for corpus $1 in folder $2, unless it is there.
make_corpus_zip() {
  local name=$1 work=$2
  local zip=$work/$name-9.zip
  [ -f "$zip" ] && return 0
  mkdir -p "$work"
  case $name in
    headers) (cd "$CORPUS_HEADERS" && zip -q -9 -r -X "$zip" .) ;;
    dlls)
      # The first CORPUS_DLL_BYTES bytes' worth of DLLs, by name.
      local list=$work/dlls.list total=0 size f
      : >"$list"
      for f in $(cd "$CORPUS_DLLS" && ls | sort); do
        size=$(stat -c %s "$CORPUS_DLLS/$f")
        [ $((total + size)) -gt "$CORPUS_DLL_BYTES" ] && break
        echo "$f" >>"$list"
        total=$((total + size))
      done
      (cd "$CORPUS_DLLS" && zip -q -9 -X "$zip" -@ <"$list") ;;
    small)
      rm -rf "$work/small-src"
      make_small_files "$work/small-src"
      (cd "$work/small-src" && zip -q -9 -r -X "$zip" .)
      rm -rf "$work/small-src" ;;
  esac
}

# ---- Measuring ---------------------------------------------------------------------

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }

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
