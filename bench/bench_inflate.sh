#!/bin/bash
# Inflate and CRC-32 beside zlib and libdeflate on the same streams, with the
# system code compiled three ways (bench_inflate.cmake): as the native tools
# compile it, and as the 64-bit and the 32-bit stub compile it. Runs each
# program with BENCH_REPETITIONS repetitions (default 5, interleaved) and
# prints the median MB/s per stream, with the ratios ours/zlib and
# ours/libdeflate for each way. The goals are judged on the stubs' ways:
# they are the code that ships; each is said to be met or missed (a missed
# goal does not fail the bench).
#
#   bench/bench_inflate.sh [BUILD_DIR]      (default build/bench)
#
# BENCH_FLAVOURS names the ways to run (default "native stub64 stub32"; the
# i686 build has no stub64: bench_inflate_i686.sh).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
read -ra FLAVOURS <<<"${BENCH_FLAVOURS:-native stub64 stub32}"
for flavour in "${FLAVOURS[@]}"; do
  bin=$BUILD/sorvex_bench_inflate_$flavour
  [ -x "$bin" ] || { echo "bench_inflate: $bin is missing (make bench builds it)" >&2; exit 1; }
  # zlib and libdeflate are the same in every program: measured in the first.
  filter=.
  [ "$flavour" = native ] || filter='^ours'
  "$bin" --benchmark_filter="$filter" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true --benchmark_min_time="${BENCH_MIN_TIME:-0.3}" \
    --benchmark_format=json --benchmark_out="$BUILD/bench-inflate-$flavour.json" \
    --benchmark_out_format=json >/dev/null
done
python3 - "$BUILD" "${FLAVOURS[@]}" <<'PY'
import json, sys
build, flavours = sys.argv[1], sys.argv[2:]
runs = {}  # (flavour, codec, stream) -> MB/s of each repetition
for flavour in flavours:
    for b in json.load(open("%s/bench-inflate-%s.json" % (build, flavour)))["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("bench_inflate (%s): %s: %s" % (flavour, b["name"], b.get("error_message")))
        if b.get("run_type") == "iteration":
            codec, stream = b["run_name"].split("/", 1)
            runs.setdefault((flavour, codec, stream), []).append(b["bytes_per_second"] / 1e6)
med = {k: sorted(v)[len(v) // 2] for k, v in runs.items()}
nan = float("nan")
def table(title, ours, peers, streams):
    print(title)
    print("  %-12s" % "stream" + "".join("%11s" % p for p in peers) +
          "".join("%11s" % f for f in flavours) +
          "".join("  %s" % ("/".join((f, p))) for f in flavours[1:] for p in peers))
    for s in streams:
        theirs = [med.get(("native", p, s), nan) for p in peers]
        mine = [med.get((f, ours, s), nan) for f in flavours]
        ratios = ["  %*.2f" % (len(f) + len(p) + 1, mine[i + 1] / theirs[j])
                  for i, f in enumerate(flavours[1:]) for j, p in enumerate(peers)]
        print("  %-12s" % s + "".join("%11.0f" % x for x in theirs) + "".join("%11.0f" % x for x in mine) +
              "".join(ratios))
streams = sorted({s for (f, c, s) in med if c == "ours_memory"})
table("inflate, median MB/s (uncompressed), ours from memory:", "ours_memory", ["zlib", "libdeflate"], streams)
table("inflate through a file (2048-byte chunks in, whole blocks to /dev/null, with the CRC):",
      "ours_file", ["zlib"], streams)
table("CRC-32 in 2048-byte blocks, median MB/s:", "ours_crc", ["zlib_crc"],
      sorted({s for (f, c, s) in med if c == "ours_crc"}))
# The goals, judged on each of the stubs' ways by its lowest ratio. A missed
# goal is reported, never a failure of make bench.
def judged(value, goal):
    return "%.2f (goal >= %.2f: %s)" % (value, goal, "met" if value >= goal else "missed")
def lowest(ratios):  # nan when a figure is missing: not met
    ratios = list(ratios)
    return nan if not ratios or any(r != r for r in ratios) else min(ratios)
deflated = [s for s in streams if not s.endswith("-stored")]
print("goals, on the stubs' ways: inflate ours/zlib >= 1.00 on every stream, ours/libdeflate >= 0.70 on"
      " the deflated ones")
for f in flavours:
    if f == "native":
        continue
    lowest_zlib = lowest(med.get((f, "ours_memory", s), nan) / med.get(("native", "zlib", s), nan) for s in streams)
    lowest_libdeflate = lowest(med.get((f, "ours_memory", s), nan) / med.get(("native", "libdeflate", s), nan)
                            for s in deflated)
    print("  %s: lowest ours/zlib %s, lowest ours/libdeflate %s" %
          (f, judged(lowest_zlib, 1.00), judged(lowest_libdeflate, 0.70)))
print("(stub64: the stubs' flags with a 64-bit x86 build's code paths; stub32: the 32-bit stub's paths, the"
      " match copy\n and the CRC-32 method chosen by the processor; neither with the link-time optimisation the"
      " stubs have)")
PY
