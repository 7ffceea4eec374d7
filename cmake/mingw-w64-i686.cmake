# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-i686-posix, binutils-mingw-w64-i686):
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake -DBUILD_TESTING=OFF
#
# The POSIX thread model's compiler: the engines use std::mutex and
# std::atomic, which the win32 thread model's library lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
