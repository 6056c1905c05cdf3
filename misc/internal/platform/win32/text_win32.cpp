// Conversions between the ANSI code page and UTF-16 through the Win32 calls,
// reached through the table of text_calls_win32.h. UTF-8 is not converted
// here: the library's own codec (misc/internal/platform/utf8) does it on every
// platform, so that ill-formed UTF-8 gives the same text as elsewhere.

#include <windows.h>

#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/win32/text_calls_win32.h"

namespace misc::platform {

namespace {

// The system functions are imported from a DLL, so their addresses are known
// only at load time; these forwarders' are constants, which makes the table
// below constant-initialised: usable from any static initialiser, and reached
// without the guard of a function-local static.
int WINAPI SystemMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out,
                                     int capacity) {
  return ::MultiByteToWideChar(codePage, flags, text, length, out, capacity);
}

int WINAPI SystemWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out,
                                     int capacity, LPCCH defaultChar, LPBOOL usedDefaultChar) {
  return ::WideCharToMultiByte(codePage, flags, text, length, out, capacity, defaultChar,
                               usedDefaultChar);
}

TextCalls gTextCalls{&SystemMultiByteToWideChar, &SystemWideCharToMultiByte};

int ToWide(UINT codePage, const char* text, int length, wchar_t* out, int capacity) noexcept {
  // The system call may read any negative length as -1; the contract refuses those below -1.
  if (text == nullptr || length < -1) return 0;
  return GetTextCalls().multiByteToWideChar(codePage, 0, text, length, out,
                                            out == nullptr ? 0 : capacity);
}

int FromWide(UINT codePage, const wchar_t* text, int length, char* out, int capacity) noexcept {
  if (text == nullptr || length < -1) return 0;
  return GetTextCalls().wideCharToMultiByte(codePage, 0, text, length, out,
                                            out == nullptr ? 0 : capacity, nullptr, nullptr);
}

}  // namespace

TextCalls& GetTextCalls() noexcept { return gTextCalls; }

int NarrowToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  return ToWide(CP_ACP, text, length, out, capacity);
}

int WideToNarrow(const wchar_t* text, int length, char* out, int capacity) noexcept {
  return FromWide(CP_ACP, text, length, out, capacity);
}

}  // namespace misc::platform
