# The stub: a small GUI program that links only system DLLs and no C runtime.
# No exceptions, no RTTI, no unwind tables, no static constructors. Built as
# PE32 (i686, build/win32: the product) or PE32+ (x86-64, build/win64) by the
# toolchain file; the sources are the same.
file(GLOB SFX_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
file(GLOB SFX_WIN32_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/*.rc)
if(SFX_WIN32_RC)
  enable_language(RC)
  # The files the resource script takes in: a change to one rebuilds it.
  file(GLOB SFX_WIN32_RC_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/*.ico
    ${CMAKE_SOURCE_DIR}/src/resources/*.manifest)
  set_source_files_properties(${SFX_WIN32_RC} PROPERTIES OBJECT_DEPENDS "${SFX_WIN32_RC_INPUTS}")
endif()

# No frame pointer: the i686 compiler keeps one even at -Oz, and nothing here
# walks the stack. Link-time optimisation sees the whole stub at once: it
# inlines helpers called from one place only and drops what no caller needs,
# a twentieth of the code (the C library routines stay out of it, below).
set(SFX_STUB_FLAGS ${SFX_STUB_SIZE_FLAGS} -flto -malign-data=abi -fno-ident
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -ffunction-sections
  -fno-threadsafe-statics -Wall -Wextra -Werror)

add_executable(sorvex-stub WIN32 ${SFX_CORE_SOURCES} ${SFX_WIN32_SOURCES} ${SFX_WIN32_RC}
  ${SFX_GENERATED_SOURCES})
target_include_directories(sorvex-stub PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${SFX_STUB_FLAGS}>)
# The C library routines of the stub: the compiler must not turn their own
# loops into calls to themselves, which the link-time pass would not know.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/win32/mini_crt.cpp PROPERTIES
  COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns;-fno-lto")
# i686 symbols carry a leading underscore; x86-64 ones do not. The 32-bit
# stub keeps the stack at the 4-byte alignment of the Win32 calling
# convention (it has no SSE code that would want more): no padding per call.
# (-mregparm would save a seventh of the code, but it applies to stdcall
# declarations too, and so to every system call.) Neither stub links libgcc:
# a helper it would bring (64-bit division) fails the link instead.
# The 64-bit stub is far below 2 GiB, so the small code model reaches every
# variable directly rather than through a pointer in a section of its own.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SFX_ENTRY_SYMBOL SfxEntry)
  set(SFX_IMAGE_FLAGS -Wl,--high-entropy-va)
  target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-mcmodel=small>)
else()
  set(SFX_ENTRY_SYMBOL _SfxEntry)
  set(SFX_IMAGE_FLAGS)
  target_compile_options(sorvex-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-mpreferred-stack-boundary=2>)
endif()
# An ordinary image: relocatable (address-space randomisation), no data
# execution, aware of terminal servers, and no link time in the PE header,
# so that two builds of one commit give the same bytes. cmake/stub.ld keeps
# the read-only data with the code and the initialised data in .idata:
# fewer sections, fewer file-alignment pads.
target_link_options(sorvex-stub PRIVATE -nostdlib -nostartfiles -flto -Oz -Wl,-e,${SFX_ENTRY_SYMBOL}
  -Wl,--gc-sections -s -Wl,--subsystem,windows -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/stub.ld
  -Wl,--no-insert-timestamp -Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware ${SFX_IMAGE_FLAGS}
  -Wl,-Map,${CMAKE_BINARY_DIR}/sorvex-stub.map)
set_property(TARGET sorvex-stub APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/stub.ld)
# The load configuration directory, which this linker leaves empty
# (tools/stub/load_config.py says why).
add_custom_command(TARGET sorvex-stub POST_BUILD
  COMMAND ${SFX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/stub/load_config.py $<TARGET_FILE:sorvex-stub>
          ${CMAKE_BINARY_DIR}/sorvex-stub.map
  VERBATIM)
# The resource script takes the product's version from the project.
file(CONFIGURE OUTPUT ${SFX_GENERATED_DIR}/resources/version.h CONTENT
  "#define SORVEX_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, 0\n#define SORVEX_VERSION_TEXT \"${PROJECT_VERSION}\"\n")
target_link_libraries(sorvex-stub PRIVATE kernel32 user32 gdi32 advapi32)
set_target_properties(sorvex-stub PROPERTIES OUTPUT_NAME sorvex-stub SUFFIX ".exe")

# Test-only Win32 programs (the UI test driver), built with the same compiler
# but with the ordinary C runtime.
file(GLOB SFX_WIN32_TEST_TOOLS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*.cmake)
foreach(f ${SFX_WIN32_TEST_TOOLS})
  include(${f})
endforeach()

