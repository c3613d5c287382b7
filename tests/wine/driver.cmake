# sorvex-driver: the Win32 test driver (console program, ordinary C runtime,
# linked statically so that Wine needs no extra DLLs).
add_executable(sorvex-driver ${CMAKE_SOURCE_DIR}/tests/wine/driver/driver.cpp)
target_compile_options(sorvex-driver PRIVATE -O2 -Wall -Wextra -Werror)
target_link_options(sorvex-driver PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--subsystem,console)
target_link_libraries(sorvex-driver PRIVATE user32 gdi32 advapi32 version kernel32)
