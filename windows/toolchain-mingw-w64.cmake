# Cross compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads g++ variant, which
# has std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VAKLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAKLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAKLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VAKLE_MINGW_TRIPLE}-windres)
# Libraries and headers come from the mingw-w64 tree only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VAKLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
