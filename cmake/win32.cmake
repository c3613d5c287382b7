# The stub: a small GUI program that links only system DLLs and no C runtime.
# No exceptions, no RTTI, no unwind tables, no static constructors. Built as
# PE32 (i686, build/win32: the product) or PE32+ (x86-64, build/win64) by the
# toolchain file; the sources are the same.
file(GLOB SFX_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
file(GLOB SFX_WIN32_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/*.rc)
if(SFX_WIN32_RC)
  enable_language(RC)
endif()

# No frame pointer: the i686 compiler keeps one even at -Oz, and nothing here
# walks the stack.
set(SFX_STUB_FLAGS -Oz -fomit-frame-pointer -malign-data=abi -fno-ident -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -ffunction-sections
  -fno-threadsafe-statics -Wall -Wextra -Werror)

add_executable(sorvex-stub WIN32 ${SFX_CORE_SOURCES} ${SFX_WIN32_SOURCES} ${SFX_WIN32_RC}
  ${SFX_GENERATED_SOURCES})
target_include_directories(sorvex-stub PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${SFX_STUB_FLAGS}>)
# The C library routines of the stub: the compiler must not turn their own
# loops into calls to themselves.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/win32/mini_crt.cpp PROPERTIES
  COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns")
# i686 symbols carry a leading underscore; x86-64 ones do not. The 32-bit
# stub keeps the stack at the 4-byte alignment of the Win32 calling
# convention (it has no SSE code that would want more): no padding per call.
# (-mregparm would save a seventh of the code, but it applies to stdcall
# declarations too, and so to every system call.) Neither stub links libgcc:
# a helper it would bring (64-bit division) fails the link instead.
# The 64-bit stub is far below 2 GiB, so the small code model reaches every
# variable directly rather than through a shared pointer (.refptr), which
# could land in .ztext and be read before that section is restored.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SFX_ENTRY_SYMBOL SfxStart)
  target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-mcmodel=small>)
else()
  set(SFX_ENTRY_SYMBOL _SfxStart)
  target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-mpreferred-stack-boundary=2>)
endif()
# cmake/stub.ld folds the read-only data into the code and the initialised
# data into .idata: fewer sections, fewer file-alignment pads.
target_link_options(sorvex-stub PRIVATE -nostdlib -nostartfiles -Wl,-e,${SFX_ENTRY_SYMBOL}
  -Wl,--gc-sections -s -Wl,--subsystem,windows -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/stub.ld
  -Wl,-Map,${CMAKE_BINARY_DIR}/sorvex-stub.map)
set_property(TARGET sorvex-stub APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/stub.ld
  ${CMAKE_SOURCE_DIR}/tools/stubpack/stubpack.py)
# The linked stub is kept as sorvex-stub.linked.exe (its addresses are the
# map's); sorvex-stub.exe is the same image with .ztext deflated, and is
# missing, never left unpacked, when packing fails.
# sorvex-stub.moved.exe, for the Wine tests only, is loaded 256 MiB above the
# base its deflated code was linked for, so that the stub must relocate it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SFX_MOVED_BASE 0x150000000)
else()
  set(SFX_MOVED_BASE 0x10400000)
endif()
set(SFX_STUBPACK ${SFX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/stubpack/stubpack.py --objdump ${CMAKE_OBJDUMP}
  --map ${CMAKE_BINARY_DIR}/sorvex-stub.map)
add_custom_command(TARGET sorvex-stub POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:sorvex-stub> ${CMAKE_BINARY_DIR}/sorvex-stub.linked.exe
  COMMAND ${SFX_STUBPACK} ${CMAKE_BINARY_DIR}/sorvex-stub.linked.exe $<TARGET_FILE:sorvex-stub>
  COMMAND ${SFX_STUBPACK} --load-base ${SFX_MOVED_BASE} ${CMAKE_BINARY_DIR}/sorvex-stub.linked.exe
          ${CMAKE_BINARY_DIR}/sorvex-stub.moved.exe
  VERBATIM)
target_link_libraries(sorvex-stub PRIVATE kernel32 user32 gdi32 advapi32)
set_target_properties(sorvex-stub PROPERTIES OUTPUT_NAME sorvex-stub SUFFIX ".exe")

# Test-only Win32 programs (the UI test driver), built with the same compiler
# but with the ordinary C runtime.
file(GLOB SFX_WIN32_TEST_TOOLS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*.cmake)
foreach(f ${SFX_WIN32_TEST_TOOLS})
  include(${f})
endforeach()

