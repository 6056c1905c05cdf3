// The Win32 calls of file_win32.cpp, the entries of the table that
// misc/internal/platform/file_calls.h describes. Private to the platform layer and its
// tests.

#ifndef MISC_INTERNAL_PLATFORM_WIN32_FILE_CALLS_WIN32_H_
#define MISC_INTERNAL_PLATFORM_WIN32_FILE_CALLS_WIN32_H_

#include <windows.h>

#include "misc/internal/platform/file_calls.h"

namespace misc::platform {

struct FileCalls {
  decltype(&::CreateFileW) createFile;
  decltype(&::ReadFile) readFile;
  decltype(&::WriteFile) writeFile;
  decltype(&::SetFilePointerEx) setFilePointer;
  decltype(&::GetFileType) getFileType;
  decltype(&::GetFileSizeEx) getFileSize;
  decltype(&::CloseHandle) closeHandle;
};

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_WIN32_FILE_CALLS_WIN32_H_
