# What `make install` and `make package` ship from a native build: the two
# tools in bin/, both stubs in share/sorvex/ (named by their kind, where the
# installed builder looks for them), a man page per tool in share/man/man1/.
#
# The stubs come from the Win32 flavours built beside this one (build/win32
# and build/win64 next to build/native or build/release); SORVEX_STUB_X86 and
# SORVEX_STUB_X64 name other files.
include(GNUInstallDirs)
set(SORVEX_STUB_X86 ${CMAKE_BINARY_DIR}/../win32/sorvex-stub.exe CACHE FILEPATH "the 32-bit stub to install")
set(SORVEX_STUB_X64 ${CMAKE_BINARY_DIR}/../win64/sorvex-stub.exe CACHE FILEPATH "the 64-bit stub to install")

install(TARGETS sorvex-build sorvex-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SORVEX_STUB_X86} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvex RENAME sorvex-stub-x86.exe)
install(FILES ${SORVEX_STUB_X64} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvex RENAME sorvex-stub-x64.exe)
install(FILES ${CMAKE_SOURCE_DIR}/builder/command/sorvex-build.1 ${CMAKE_SOURCE_DIR}/tools/run/sorvex-run.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. Its library dependencies (libc, libstdc++, zlib) are
# found by dpkg-shlibdeps from the binaries themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sorvex developers <sorvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes self-extracting ZIP archives for Windows on Linux")
set(CPACK_PACKAGE_DESCRIPTION "sorvex-build turns a ZIP archive or a folder into a self-extracting\n"
  "Windows program (32-bit or 64-bit stub) and lists what a self-extractor holds;\n"
  "sorvex-run runs one natively, without windows, for tests.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
