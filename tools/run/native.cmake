# sorvex-run: the system's start-up, dialogs and extraction, without a display, on a
# self-extractor file (build/native/sorvex-run).
add_executable(sorvex-run ${CMAKE_CURRENT_LIST_DIR}/sorvex_run.cpp)
target_link_libraries(sorvex-run PRIVATE sfx_native sorvex_tool_common)
