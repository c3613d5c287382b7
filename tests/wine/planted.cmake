# sorvex-planted: the library that the planted-library case puts beside the
# stub under system names (tests/wine/planted/planted.cpp).
add_library(sorvex-planted SHARED ${CMAKE_SOURCE_DIR}/tests/wine/planted/planted.cpp)
target_compile_options(sorvex-planted PRIVATE -O2 -Wall -Wextra -Werror)
target_link_options(sorvex-planted PRIVATE -static -static-libgcc -static-libstdc++ -s)
set_target_properties(sorvex-planted PROPERTIES PREFIX "" OUTPUT_NAME sorvex-planted SUFFIX ".dll")
