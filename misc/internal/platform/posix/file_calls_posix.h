// The system calls of file_posix.cpp, the entries of the table that
// misc/internal/platform/file_calls.h describes. Private to the platform layer and its
// tests.

#ifndef MISC_INTERNAL_PLATFORM_POSIX_FILE_CALLS_POSIX_H_
#define MISC_INTERNAL_PLATFORM_POSIX_FILE_CALLS_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "misc/internal/platform/file_calls.h"

namespace misc::platform {

struct FileCalls {
  int (*open)(const char* name, int flags, mode_t mode);  // open(2) with its mode always given.
  ssize_t (*read)(int file, void* buffer, std::size_t count);
  ssize_t (*write)(int file, const void* buffer, std::size_t count);
  off_t (*lseek)(int file, off_t offset, int whence);
  int (*fstat)(int file, struct stat* status);
  int (*close)(int file);
};

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_POSIX_FILE_CALLS_POSIX_H_
