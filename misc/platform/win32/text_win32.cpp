// Conversions between the ANSI code page and UTF-16 through the Win32 calls.

#include <windows.h>

#include "misc/platform/platform.h"

namespace misc::platform {

int NarrowToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  // The system call may read any negative length as -1; the contract refuses those below -1.
  if (text == nullptr || length < -1) return 0;
  return MultiByteToWideChar(CP_ACP, 0, text, length, out, out == nullptr ? 0 : capacity);
}

int WideToNarrow(const wchar_t* text, int length, char* out, int capacity) noexcept {
  if (text == nullptr || length < -1) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text, length, out, out == nullptr ? 0 : capacity, nullptr,
                             nullptr);
}

}  // namespace misc::platform
