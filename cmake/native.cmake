# The native flavour: system code over platform/posix, tests, tools.
option(SORVEX_SANITIZE "Build with AddressSanitizer and UBSan" ON)
option(SORVEX_TESTS "Build the unit tests" ON)
option(SORVEX_BENCH "Build the benchmarks" OFF)
option(SORVEX_FUZZ "Build the fuzz targets (clang)" OFF)

if(SORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Werror -g)
# The released tools name no build folder (the debug information and the
# build id would otherwise differ between two builds of one commit).
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/usr/src/sorvex
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/sorvex/build)
endif()

file(GLOB SFX_POSIX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/posix/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
add_library(sfx_native STATIC ${SFX_CORE_SOURCES} ${SFX_POSIX_SOURCES} ${SFX_GENERATED_SOURCES}
  ${SFX_LANGUAGE_DATA})
target_include_directories(sfx_native PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})

# Tools and tests each bring a small cmake file of their own.
file(GLOB SFX_NATIVE_PARTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tools/*/native.cmake
  ${CMAKE_SOURCE_DIR}/builder/native.cmake
  ${CMAKE_SOURCE_DIR}/tests/*/native.cmake)
if(SORVEX_TESTS)
  enable_testing()
endif()
foreach(f ${SFX_NATIVE_PARTS})
  include(${f})
endforeach()
if(SORVEX_BENCH)
  include(${CMAKE_SOURCE_DIR}/bench/native.cmake OPTIONAL)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
if(SORVEX_FUZZ)
  include(${CMAKE_SOURCE_DIR}/fuzz/native.cmake OPTIONAL)
endif()
