# sorvex-build: the builder of self-extractors (native tool, zlib for deflate
# and the read-back). It shares the layout of SfxConfig and the rule for
# entry names (from the system code's native library) with the stub.
include(GNUInstallDirs)
find_package(ZLIB REQUIRED)
file(GLOB SFX_BUILDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/build/*.cpp)
add_executable(sorvex-build ${SFX_BUILDER_SOURCES})
target_include_directories(sorvex-build PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools/build)
target_link_libraries(sorvex-build PRIVATE sfx_native sorvex_tool_common ZLIB::ZLIB)
# Where the installed builder finds the stubs, from the folder it runs in.
file(RELATIVE_PATH SFX_STUB_DIR_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/sorvex)
target_compile_definitions(sorvex-build PRIVATE SORVEX_STUB_DIR_FROM_BIN="${SFX_STUB_DIR_FROM_BIN}")
