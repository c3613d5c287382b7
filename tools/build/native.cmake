# sorvex-build: the builder of self-extractors (native tool, zlib for deflate
# and the read-back). It shares the layout of SfxConfig and the rule for
# entry names (from the system code's native library) with the stub.
find_package(ZLIB REQUIRED)
file(GLOB SFX_BUILDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/build/*.cpp)
add_executable(sorvex-build ${SFX_BUILDER_SOURCES})
target_include_directories(sorvex-build PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools/build)
target_link_libraries(sorvex-build PRIVATE sfx_native ZLIB::ZLIB)
