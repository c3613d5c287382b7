# Benchmarks (Google Benchmark), built only in the Release configuration of
# `make bench` (build/bench, no sanitizers). Each bench brings its own
# bench/bench_*.cmake; bench/run.sh runs each bench/bench_*.sh in turn.
find_package(benchmark REQUIRED)
file(GLOB SFX_BENCH_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cmake)
foreach(f ${SFX_BENCH_PARTS})
  include(${f})
endforeach()
