#!/bin/bash
# The short fuzz run of `make test`: builds the fuzz targets with clang into
# build/fuzz (only them) and runs them for about 60 s in all.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build/fuzz
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEX_SANITIZE=OFF \
  -DSORVEX_TESTS=OFF -DSORVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
# The build's own output only when it fails (ninja prints its errors there).
if ! cmake --build "$BUILD" -j "$(nproc)" --target inflate_fuzz inflate_fuzz_word32 sfx_file_fuzz zip_reader_fuzz \
  command_line_fuzz huft_fuzz label_fuzz aes_field_fuzz >"$BUILD/build.log" 2>&1; then
  cat "$BUILD/build.log"
  echo "fuzz: the fuzz targets did not build"
  exit 1
fi
exec "$ROOT/fuzz/run.sh" "$BUILD" "${FUZZ_SMOKE_SECONDS:-60}"
