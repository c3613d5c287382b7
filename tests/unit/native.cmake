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
endif()
