#!/bin/bash
# The inflate and CRC-32 bench as real 32-bit code: the i686 build that
# `make bench` makes beside BUILD_DIR (BUILD_DIR-i686, with Debian's i686
# cross compiler: cmake/linux-i686.cmake), beside zlib and libdeflate built
# for i686. Its stub32 is the 32-bit stub's code paths with the 32-bit
# stub's registers and calling convention, which the x86-64 stub32 of
# bench_inflate.sh does not have.
#
# It runs only where the kernel runs i386 programs natively: through an
# emulator (qemu) its figures would measure the emulator. There it says so,
# and the stub32 figures of bench_inflate.sh stand for the 32-bit stub.
#
#   bench/bench_inflate_i686.sh [BUILD_DIR]      (default build/bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}-i686
source "$ROOT/tools/i386.sh"
mode=$(i386_mode)
if [ "$mode" != native ]; then
  how="through an emulator (qemu)"
  [ "$mode" = none ] && how="not at all"
  echo "bench_inflate_i686: NOT RUN: this kernel runs i386 programs $how; the stub32 figures of" \
    "bench_inflate stand for the 32-bit stub"
  exit 0
fi
BENCH_FLAVOURS="native stub32" "$ROOT/bench/bench_inflate.sh" "$BUILD"
