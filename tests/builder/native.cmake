# Builder tests: Python unittest modules run by CTest, one test per module.
# They use the stubs from build/win32 and build/win64 when they are built (else small
# synthetic PE images; test_resources needs the real ones), Info-ZIP zip/unzip,
# 7z, Python's zipfile and pefile.
if(SORVEX_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The system's interpreter, whose packages setup installs (pefile reads the
  # stubs' resources back); another python3 found first on PATH lacks them.
  find_program(SFX_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT SFX_SYSTEM_PYTHON3)
    set(SFX_SYSTEM_PYTHON3 ${Python3_EXECUTABLE})
  endif()
  file(GLOB SFX_BUILDER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/builder/test_*.py)
  foreach(test_file ${SFX_BUILDER_TESTS})
    get_filename_component(module ${test_file} NAME_WE)
    add_test(NAME builder.${module}
      COMMAND ${SFX_SYSTEM_PYTHON3} -m unittest -v ${module}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/builder)
    set_tests_properties(builder.${module} PROPERTIES
      ENVIRONMENT "SORVEX_BUILD=$<TARGET_FILE:sorvex-build>;SORVEX_RUN=$<TARGET_FILE:sorvex-run>;SORVEX_BUILD_DIR=${CMAKE_BINARY_DIR};SORVEX_CMAKE=${CMAKE_COMMAND};SORVEX_STUB=${CMAKE_BINARY_DIR}/../win32/sorvex-stub.exe;SORVEX_STUB64=${CMAKE_BINARY_DIR}/../win64/sorvex-stub.exe;PYTHONDONTWRITEBYTECODE=1"
      TIMEOUT 300)
  endforeach()
  # Two clean builds of the stubs and the package take longer.
  set_tests_properties(builder.test_reproducible PROPERTIES TIMEOUT 1800)
endif()
