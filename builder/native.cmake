# sorvex-build: the builder of self-extractors (native tool, libdeflate to
# compress, zlib for the read-back). It shares the file format (src/format)
# and the rule for entry names (from the system code's native library) with
# the stub. Its sources are grouped by concern:
#   io/        file access and the builder's one error type
#   zip/       reading and writing ZIP archives, entry names included
#   pe/        the stub's PE image and its resources (version, icon, manifest,
#              execution level), the stub CRC and the PE checksum
#   compress/  a folder's files deflated in pieces on every core, in order
#   command/   the command itself: options, progress, the build, --list,
#              the read-back, signing and spanning
# Headers are included by folder ("zip/zip_reader.h"), from this folder.
include(GNUInstallDirs)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_library(SFX_LIBDEFLATE deflate REQUIRED)
find_path(SFX_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
find_package(OpenSSL 3 REQUIRED)  # libcrypto: --encrypt
set(SFX_BUILDER_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB SFX_BUILDER_SOURCES CONFIGURE_DEPENDS ${SFX_BUILDER_DIR}/*/*.cpp)
# The PE image and its resources (manifest, version details, icons) as the
# builder reads and rewrites them: a library of their own, which the unit
# tests link as well.
set(SFX_BUILDER_RESOURCE_SOURCES)
foreach(f pe_image pe_resources version_info icon_file execution_level unicode_text)
  list(APPEND SFX_BUILDER_RESOURCE_SOURCES ${SFX_BUILDER_DIR}/pe/${f}.cpp)
endforeach()
list(REMOVE_ITEM SFX_BUILDER_SOURCES ${SFX_BUILDER_RESOURCE_SOURCES})
add_library(sorvex_build_resources STATIC ${SFX_BUILDER_RESOURCE_SOURCES})
target_include_directories(sorvex_build_resources PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_BUILDER_DIR})
# A folder's files read, deflated on every core and handed back in order,
# and the output file they go to: a library of their own too, for the unit
# tests.
set(SFX_BUILDER_COMPRESSION_SOURCES)
foreach(f compress/ordered_pool compress/piece_deflate compress/entry_pieces io/file_io)
  list(APPEND SFX_BUILDER_COMPRESSION_SOURCES ${SFX_BUILDER_DIR}/${f}.cpp)
endforeach()
list(REMOVE_ITEM SFX_BUILDER_SOURCES ${SFX_BUILDER_COMPRESSION_SOURCES})
add_library(sorvex_build_compression STATIC ${SFX_BUILDER_COMPRESSION_SOURCES})
target_include_directories(sorvex_build_compression PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_BUILDER_DIR}
  ${SFX_LIBDEFLATE_INCLUDE})
target_link_libraries(sorvex_build_compression PUBLIC ${SFX_LIBDEFLATE} ZLIB::ZLIB Threads::Threads)
add_executable(sorvex-build ${SFX_BUILDER_SOURCES})
target_include_directories(sorvex-build PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_BUILDER_DIR})
target_link_libraries(sorvex-build PRIVATE sorvex_build_resources sorvex_build_compression sfx_native sorvex_tool_common ZLIB::ZLIB
  OpenSSL::Crypto)
# Where the installed builder finds the stubs, from the folder it runs in.
file(RELATIVE_PATH SFX_STUB_DIR_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/sorvex)
target_compile_definitions(sorvex-build PRIVATE SORVEX_STUB_DIR_FROM_BIN="${SFX_STUB_DIR_FROM_BIN}")
