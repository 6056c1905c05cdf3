# Cross build for 64-bit Windows with clang over the MinGW-w64 sysroot and the
# libstdc++ of its g++ (POSIX thread model), linked with its GNU ld. The second
# Windows compiler beside mingw-w64-x86_64.cmake, which this file starts from:
# the same headers, runtime, Win32 import libraries, package search and Wine as
# the emulator of the tests; another front end.

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${MISC_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${MISC_MINGW_PREFIX})
set(CMAKE_SYSROOT /usr/${MISC_MINGW_PREFIX})

# clang's MinGW driver looks for libstdc++ below the sysroot, where Debian does
# not put it: name the newest POSIX-thread-model g++ installation instead.
file(GLOB MISC_MINGW_GCC_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${MISC_MINGW_PREFIX}/*-posix)
list(SORT MISC_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET MISC_MINGW_GCC_DIRS 0 MISC_MINGW_GCC_DIR)
if(NOT IS_DIRECTORY "${MISC_MINGW_GCC_DIR}/include/c++")
  message(FATAL_ERROR "No MinGW-w64 libstdc++ (POSIX threads) under /usr/lib/gcc/${MISC_MINGW_PREFIX}: "
                      "install g++-mingw-w64-x86-64")
endif()
set(MISC_MINGW_CXX_INCLUDE ${MISC_MINGW_GCC_DIR}/include/c++)
# MinGW-w64's g++ compares type_info out of line (its libstdc++.a defines the
# operator); clang must be told so, or the inline definition collides with it.
set(CMAKE_CXX_FLAGS_INIT "-D__GXX_TYPEINFO_EQUALITY_INLINE=0")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${MISC_MINGW_CXX_INCLUDE} ${MISC_MINGW_CXX_INCLUDE}/${MISC_MINGW_PREFIX} ${MISC_MINGW_CXX_INCLUDE}/backward)

# The runtime linked statically, as with g++, so that nothing needs MinGW DLLs
# at run time. -pthread adds winpthreads, which the POSIX-model libgcc_eh and
# libstdc++ call. The linker is MinGW-w64's GNU ld, which clang picks by
# default: with lld, an exception thrown from the replaced operator new through
# an inline libstdc++ function that both compilers emitted was not caught at
# -O0 (std::terminate), while GNU ld links the same objects correctly.
set(MISC_MINGW_LINK_FLAGS "-static -pthread -L${MISC_MINGW_GCC_DIR}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MISC_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MISC_MINGW_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${MISC_MINGW_LINK_FLAGS}")
