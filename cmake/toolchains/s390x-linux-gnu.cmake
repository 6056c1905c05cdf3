# Cross build for Linux on s390x (big-endian, 32-bit wchar_t, unsigned char,
# 128-bit long double) with Debian's g++-s390x-linux-gnu. The executables are
# linked dynamically against the target's libraries under /usr/s390x-linux-gnu
# and run under qemu-user through CMAKE_CROSSCOMPILING_EMULATOR, so ctest
# drives them exactly as it does native ones.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(MISC_S390X_PREFIX s390x-linux-gnu)
set(CMAKE_C_COMPILER ${MISC_S390X_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${MISC_S390X_PREFIX}-g++)

set(MISC_S390X_SYSROOT /usr/${MISC_S390X_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${MISC_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L tells qemu where the target's dynamic loader and libraries are.
find_program(MISC_QEMU_S390X NAMES qemu-s390x qemu-s390x-static)
if(MISC_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MISC_QEMU_S390X} -L ${MISC_S390X_SYSROOT})
endif()
