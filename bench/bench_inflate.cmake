# Inflate against zlib and libdeflate on the same raw deflate streams.
find_package(ZLIB REQUIRED)
find_library(SFX_LIBDEFLATE deflate REQUIRED)
add_executable(sorvex_bench_inflate ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp)
target_link_libraries(sorvex_bench_inflate PRIVATE sfx_native benchmark::benchmark ZLIB::ZLIB
  ${SFX_LIBDEFLATE})
