# Inflate against zlib and libdeflate on the same raw deflate streams, three
# times over: with the system code as the native tools compile it
# (sfx_native), and as each stub compiles it, on this host:
#   stub64  the stubs' flags (for size), with the code paths of a 64-bit
#           x86 build, as in the 64-bit stub;
#   stub32  the same flags with the 32-bit stub's code paths
#           (SFX_STUB32_PATHS: a 32-bit bit buffer, word copies or SSE2
#           vector copies and the CRC-32 from tables or by carry-less
#           multiplication, each as the processor allows).
# (Built without the link-time optimisation that the stubs have.) An i686
# build (cmake/linux-i686.cmake) has no stub64: its stub32 is the 32-bit
# stub's code as 32-bit code.
find_package(ZLIB REQUIRED)
find_library(SFX_LIBDEFLATE deflate REQUIRED)

set(SFX_BENCH_STUBS stub32)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(PREPEND SFX_BENCH_STUBS stub64)
endif()
foreach(flavour ${SFX_BENCH_STUBS})
  add_library(sfx_${flavour} STATIC ${SFX_CORE_SOURCES} ${SFX_POSIX_SOURCES} ${SFX_GENERATED_SOURCES}
    ${SFX_LANGUAGE_DATA})
  target_include_directories(sfx_${flavour} PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
  target_compile_options(sfx_${flavour} PRIVATE ${SFX_STUB_SIZE_FLAGS})
endforeach()
target_compile_definitions(sfx_stub32 PRIVATE SFX_STUB32_PATHS)

foreach(flavour native ${SFX_BENCH_STUBS})
  set(bin sorvex_bench_inflate_${flavour})
  add_executable(${bin} ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp)
  target_link_libraries(${bin} PRIVATE sfx_${flavour} benchmark::benchmark ZLIB::ZLIB ${SFX_LIBDEFLATE})
endforeach()
