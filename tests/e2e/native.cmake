# Native end-to-end tests: Python unittest files driving sorvex-build and
# sorvex-run over archives made at test time. One CTest test per file.
if(SORVEX_TESTS)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  file(GLOB SFX_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
  foreach(test_file ${SFX_E2E_TESTS})
    get_filename_component(module ${test_file} NAME_WE)
    add_test(NAME e2e.${module}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v ${module}
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(e2e.${module} PROPERTIES
      ENVIRONMENT "SORVEX_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1"
      TIMEOUT 600)
  endforeach()
endif()
