# sorvex-companion: records the command line it is started with, standing in
# for the companion archive manager that Run starts (a GUI program without a
# window, so that no console comes up; linked statically like the driver).
add_executable(sorvex-companion ${CMAKE_SOURCE_DIR}/tests/wine/companion/companion.cpp)
target_compile_options(sorvex-companion PRIVATE -O2 -Wall -Wextra -Werror)
target_link_options(sorvex-companion PRIVATE -static -static-libgcc -static-libstdc++ -s -mwindows)
