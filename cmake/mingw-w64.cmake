# Cross-compiles KORVEN for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
# The -posix compilers have the thread model that C++20's standard library needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(korven_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korven_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korven_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${korven_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${korven_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs built here run on this machine under Wine: the tests find them through this launcher.
find_program(KORVEN_WINE wine)
if(KORVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEN_WINE})
endif()
# One korven.exe with nothing beside it: the C++ and thread run-time libraries linked in. The C
# library's printf is the C99 one of mingw-w64, which formats as glibc does.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CXX_FLAGS_INIT -D__USE_MINGW_ANSI_STDIO=1)
