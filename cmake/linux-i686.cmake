# Native build for 32-bit x86 Linux (i686) with Debian's cross compiler and
# the i386 libraries of the multiarch set-up: the inflate and CRC-32 bench as
# real 32-bit code (bench/bench_inflate_i686.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# 64-bit file offsets and inode numbers: without them readdir fails on file
# systems whose inode numbers do not fit 32 bits.
set(CMAKE_C_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
set(CMAKE_CXX_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
