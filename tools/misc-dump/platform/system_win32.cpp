/*
 * Puts UTF-8 strings and errno codes in front of the wide-character Windows calls. File names go
 * through Widen just before each call, and the command line comes back through ToUtf8.
 * RenameReplacing and CreateNewFile set errno by hand, since the Win32 calls they use report
 * through GetLastError instead. Nothing is kept between calls.
 */
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "tools/misc-dump/platform/system.h"

namespace misc::dump::platform {
namespace {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring Widen(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(text.size());
  // With no output buffer the call only counts the UTF-16 units. The explicit size leaves out a
  // terminator, so the string holds just the text.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating zero, so 1 means an empty text and 0 a failure; "A" gives
  // 2.
  if (bytes <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
  narrow.pop_back();  // The terminating zero.
  return narrow;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without the wide command line, the narrow argv is used as it stands. The check on argc keeps
  // the range valid when argc is 0.
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
  // The array and its strings are one block, which LocalFree releases whole.
  LocalFree(wide);
  return args;
}

bool RemoveFile(const std::string& path) { return _wremove(Widen(path).c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return true;
  }
  // Every failure becomes EACCES, whatever its cause.
  errno = EACCES;
  return false;
}

OutputTarget InspectOutput(const std::string& name) {
  // Windows output names are files, replaced as they are.
  OutputTarget target;
  target.path = name;
  if (GetFileAttributesW(Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES) {
    target.kind = OutputTarget::Kind::kRegular;
  }
  return target;
}

bool CreateNewFile(const std::string& path, long /*permissions*/) {
  // CREATE_NEW tests and creates in one step, so an existing file is never opened or emptied.
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
      default:
        errno = EACCES;
        break;
    }
    return false;
  }
  CloseHandle(file);
  return true;
}

bool TextLinesEndInCrLf() noexcept { return true; }

void WriteError(std::string_view text) noexcept {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console; for a file or pipe the text stays UTF-8 and goes
  // through stderr below.
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    try {
      const std::wstring wide = Widen(text);
      DWORD written = 0;
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } catch (...) {  // No memory for the wide copy: nothing more can be said.
    }
    return;
  }
  // Nowhere is left to report a failure of the error stream itself.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

unsigned long ProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace misc::dump::platform
