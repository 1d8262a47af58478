# Cross-building for Windows with mingw-w64. The preset chooses the target
# (KESKADE_MINGW_TARGET: x86_64-w64-mingw32 or i686-w64-mingw32); the -posix
# compilers are the ones whose C++ library has std::mutex and std::thread.
set(KESKADE_MINGW_TARGET "x86_64-w64-mingw32" CACHE STRING "mingw-w64 target triple")
# try_compile projects read this file again and need the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESKADE_MINGW_TARGET)

set(CMAKE_SYSTEM_NAME Windows)
if(KESKADE_MINGW_TARGET MATCHES "^x86_64-")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${KESKADE_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESKADE_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESKADE_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESKADE_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the test programs under Wine when it is there; without it the
# build still works and only the tests cannot run.
find_program(KESKADE_WINE wine)
if(KESKADE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESKADE_WINE})
endif()
