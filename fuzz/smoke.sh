#!/bin/bash
# The short fuzz run of `make test`: builds the fuzz targets with clang into
# build/fuzz (only them) and runs them for about 60 s in all.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build/fuzz
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEX_SANITIZE=OFF \
  -DSORVEX_TESTS=OFF -DSORVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target inflate_fuzz inflate_fuzz_word32 sfx_file_fuzz zip_reader_fuzz \
  command_line_fuzz huft_fuzz label_fuzz aes_field_fuzz >/dev/null
exec "$ROOT/fuzz/run.sh" "$BUILD" "${FUZZ_SMOKE_SECONDS:-60}"
