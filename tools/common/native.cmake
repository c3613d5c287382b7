# What the native tools share: the table-driven option parser and the
# version string.
add_library(sorvex_tool_common STATIC ${CMAKE_CURRENT_LIST_DIR}/options.cpp)
target_include_directories(sorvex_tool_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(sorvex_tool_common PRIVATE SORVEX_VERSION="${PROJECT_VERSION}")
