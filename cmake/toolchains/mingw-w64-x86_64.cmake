# Cross build for 64-bit Windows with MinGW-w64 (POSIX thread model). Test
# executables run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, so ctest
# drives them exactly as it does native ones.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MISC_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MISC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MISC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MISC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MISC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the runtime statically so the executables and DLLs (shared libraries and
# modules alike) need no MinGW DLLs at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(MISC_WINE NAMES wine wine64)
if(MISC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MISC_WINE})
endif()
