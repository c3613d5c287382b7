# Unit tests (GoogleTest), one executable; every case is a CTest test.
if(SORVEX_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB SFX_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
  add_executable(sorvex_unit_tests ${SFX_UNIT_TESTS})
  find_package(ZLIB REQUIRED)  # the codec tests compare with zlib
  find_package(OpenSSL 3 REQUIRED)  # and the AES entry cipher with libcrypto
  target_link_libraries(sorvex_unit_tests PRIVATE sfx_native sorvex_tool_common GTest::gtest_main GTest::gmock ZLIB::ZLIB
    OpenSSL::Crypto)
  target_compile_definitions(sorvex_unit_tests PRIVATE
    SORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The builder's reading and writing of PE resources, icons and version
  # details (builder/native.cmake).
  target_link_libraries(sorvex_unit_tests PRIVATE sorvex_build_resources)
  # Its compression pipeline: pieces, the ordered pool, libdeflate.
  target_link_libraries(sorvex_unit_tests PRIVATE sorvex_build_compression)
  gtest_discover_tests(sorvex_unit_tests DISCOVERY_TIMEOUT 60)

  # The codec's tests once more over a copy of the codec with the 32-bit
  # stub's code paths (SFX_STUB32_PATHS: a 32-bit bit buffer, the match copy
  # and the CRC-32 method chosen by the processor). Its objects come first,
  # so the linker takes no codec member from sfx_native.
  file(GLOB SFX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)
  add_library(sfx_codec_stub32 OBJECT ${SFX_CODEC_SOURCES})
  target_include_directories(sfx_codec_stub32 PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
  target_compile_definitions(sfx_codec_stub32 PRIVATE SFX_STUB32_PATHS)
  file(GLOB SFX_CODEC_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/crc32_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/inflate_*.cpp)
  add_executable(sorvex_codec_stub32_tests ${SFX_CODEC_TESTS} ${CMAKE_SOURCE_DIR}/tests/unit/test_support.cpp
    $<TARGET_OBJECTS:sfx_codec_stub32>)
  target_compile_definitions(sorvex_codec_stub32_tests PRIVATE SFX_STUB32_PATHS
    SORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(sorvex_codec_stub32_tests PRIVATE sfx_native GTest::gtest_main ZLIB::ZLIB)
  gtest_discover_tests(sorvex_codec_stub32_tests TEST_PREFIX stub32. DISCOVERY_TIMEOUT 60)
endif()
