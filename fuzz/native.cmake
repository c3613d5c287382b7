# Fuzz targets (libFuzzer; clang). `make fuzz` configures build/fuzz with
# SORVEX_FUZZ=ON and SORVEX_SANITIZE=OFF, so the sanitizers are added here,
# to a copy of the system code of its own (sfx_fuzz: coverage, ASan and
# UBSan) that leaves sfx_native and the tools built on it as they are.
#   inflate_fuzz          Inflate with the host's 64-bit bit buffer
#   inflate_fuzz_word32   the same with the 32-bit stub's code paths
#   sfx_file_fuzz         the whole start-up and extraction of a file
#   command_line_fuzz     the command line's cut and options
#   huft_fuzz             the lookup-table builder
#   zip_reader_fuzz       the builder's reading of input ZIP files
#   label_fuzz            the volume-label grammar of spanned sets
#   aes_field_fuzz        the AES field (0x9901) and the cipher behind it
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "the fuzz targets need clang (CMAKE_CXX_COMPILER=clang++)")
endif()
find_package(ZLIB REQUIRED)
set(SFX_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_library(sfx_fuzz STATIC ${SFX_CORE_SOURCES} ${SFX_POSIX_SOURCES} ${SFX_GENERATED_SOURCES}
  ${SFX_LANGUAGE_DATA})
target_include_directories(sfx_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
target_compile_options(sfx_fuzz PRIVATE ${SFX_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)

file(GLOB SFX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)
add_library(sfx_codec_word32 OBJECT ${SFX_CODEC_SOURCES})
target_include_directories(sfx_codec_word32 PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
target_compile_definitions(sfx_codec_word32 PRIVATE SFX_STUB32_PATHS)
target_compile_options(sfx_codec_word32 PRIVATE ${SFX_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)

foreach(variant inflate_fuzz inflate_fuzz_word32)
  set(extra)
  if(variant STREQUAL "inflate_fuzz_word32")
    set(extra $<TARGET_OBJECTS:sfx_codec_word32>)
  endif()
  add_executable(${variant} ${CMAKE_SOURCE_DIR}/fuzz/inflate_fuzz.cpp ${extra})
  target_compile_options(${variant} PRIVATE ${SFX_FUZZ_FLAGS} -fsanitize=fuzzer)
  target_link_options(${variant} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${variant} PRIVATE sfx_fuzz ZLIB::ZLIB)
endforeach()

# The targets over the system code alone.
foreach(target sfx_file_fuzz command_line_fuzz huft_fuzz label_fuzz aes_field_fuzz)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}.cpp)
  target_compile_options(${target} PRIVATE ${SFX_FUZZ_FLAGS} -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE sfx_fuzz)
endforeach()

# The builder's reader, with the parts of the builder it needs.
add_executable(zip_reader_fuzz ${CMAKE_SOURCE_DIR}/fuzz/zip_reader_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/builder/zip/zip_reader.cpp ${CMAKE_SOURCE_DIR}/builder/zip/zip_model.cpp
  ${CMAKE_SOURCE_DIR}/builder/zip/entry_data.cpp ${CMAKE_SOURCE_DIR}/builder/zip/name_text.cpp
  ${CMAKE_SOURCE_DIR}/builder/zip/aes_field.cpp)
target_include_directories(zip_reader_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/builder)
target_compile_options(zip_reader_fuzz PRIVATE ${SFX_FUZZ_FLAGS} -fsanitize=fuzzer)
target_link_options(zip_reader_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(zip_reader_fuzz PRIVATE sfx_fuzz ZLIB::ZLIB)
