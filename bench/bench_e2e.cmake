# The inflate part of bench_e2e.sh's floor: libdeflate in memory.
find_library(SFX_LIBDEFLATE deflate REQUIRED)
add_executable(sorvex_bench_libdeflate_floor ${CMAKE_SOURCE_DIR}/bench/libdeflate_floor.cpp)
target_link_libraries(sorvex_bench_libdeflate_floor PRIVATE ${SFX_LIBDEFLATE})
