#!/bin/bash
# Inflate beside zlib and libdeflate on the same raw deflate streams: runs
# sorvex_bench_inflate with BENCH_REPETITIONS repetitions (default 5,
# interleaved) and prints the median MB/s of each codec per stream, with
# the ratios ours/zlib and ours/libdeflate.
#
#   bench/bench_inflate.sh [BUILD_DIR]      (default build/bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
BIN=$BUILD/sorvex_bench_inflate
[ -x "$BIN" ] || { echo "bench_inflate: $BIN is missing (make bench builds it)" >&2; exit 1; }
JSON=$BUILD/bench-inflate.json
"$BIN" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="${BENCH_MIN_TIME:-0.3}" --benchmark_format=json --benchmark_out="$JSON" \
  --benchmark_out_format=json >/dev/null
python3 - "$JSON" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {}
for b in runs:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
        codec, stream = b["run_name"].split("/", 1)
        med[(codec, stream)] = b["bytes_per_second"] / 1e6
    if b.get("error_occurred"):
        sys.exit("bench_inflate: %s: %s" % (b["name"], b.get("error_message")))
streams = sorted({s for _, s in med}, key=lambda s: [k for k in med if k[1] == s] and s)
codecs = ["ours_memory", "ours_file", "zlib", "libdeflate"]
print("median MB/s (uncompressed)  " + "".join("%12s" % c for c in codecs) +
      "%12s%12s" % ("ours/zlib", "ours/ldefl"))
for s in streams:
    v = [med.get((c, s), float("nan")) for c in codecs]
    print("%-27s " % s + "".join("%12.0f" % x for x in v) + "%12.2f%12.2f" % (v[0] / v[2], v[0] / v[3]))
print("goals: ours/zlib >= 1.00 on every stream, ours/libdeflate >= 0.70 on the deflated ones")
print("(ours = ours_memory; ours_file reads a file in 2048-byte chunks cut from large reads and writes\n"
      " whole blocks to /dev/null, with the CRC-32)")
PY
