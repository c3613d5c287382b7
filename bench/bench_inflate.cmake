# Inflate against zlib and libdeflate on the same raw deflate streams, three
# times over: with the system code as the native tools compile it
# (sfx_native), and as each stub compiles it, on this host:
#   stub64  the stubs' flags (for size), with the code paths of a 64-bit
#           x86 build, as in the 64-bit stub;
#   stub32  the same flags with the 32-bit stub's code paths
#           (SFX_STUB32_PATHS: a 32-bit bit buffer, word copies, the CRC
#           from tables).
# (Built without the link-time optimisation that the stubs have.)
find_package(ZLIB REQUIRED)
find_library(SFX_LIBDEFLATE deflate REQUIRED)

foreach(flavour stub64 stub32)
  add_library(sfx_${flavour} STATIC ${SFX_CORE_SOURCES} ${SFX_POSIX_SOURCES} ${SFX_GENERATED_SOURCES})
  target_include_directories(sfx_${flavour} PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
  target_compile_options(sfx_${flavour} PRIVATE ${SFX_STUB_SIZE_FLAGS})
endforeach()
target_compile_definitions(sfx_stub32 PRIVATE SFX_STUB32_PATHS)

foreach(flavour native stub64 stub32)
  set(bin sorvex_bench_inflate_${flavour})
  add_executable(${bin} ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp)
  target_link_libraries(${bin} PRIVATE sfx_${flavour} benchmark::benchmark ZLIB::ZLIB ${SFX_LIBDEFLATE})
endforeach()
