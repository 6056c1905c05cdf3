// Files on Windows: handles of CreateFileW, read and written with ReadFile
// and WriteFile, 64-bit positions with SetFilePointerEx. A narrow name is
// UTF-8 and converted to UTF-16 here; a wide one is taken as it is. A call
// larger than kMaxCall bytes is made in pieces (the calls count in 32 bits).
// Every system call goes through the table of file_calls_win32.h, which
// tests use to make calls fail.

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "misc/internal/platform/file.h"
#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/win32/file_calls_win32.h"

namespace misc::platform {
namespace {

constexpr std::size_t kMaxCall = std::size_t{1} << 30;
// The longest name the system takes (with the \\?\ prefix), in UTF-16 units;
// a narrow name has at most 3 bytes per unit of it.
constexpr std::size_t kMaxName = 32767;

// Forwarders with constant addresses, so that the table is constant-initialised
// (the system functions' addresses are known at load time only).
HANDLE WINAPI SystemCreateFile(LPCWSTR name, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE pattern) {
  return ::CreateFileW(name, access, share, security, disposition, flags, pattern);
}
BOOL WINAPI SystemReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                           LPOVERLAPPED overlapped) {
  return ::ReadFile(file, buffer, count, read, overlapped);
}
BOOL WINAPI SystemWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                            LPOVERLAPPED overlapped) {
  return ::WriteFile(file, buffer, count, written, overlapped);
}
BOOL WINAPI SystemSetFilePointer(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                                 DWORD method) {
  return ::SetFilePointerEx(file, distance, position, method);
}
DWORD WINAPI SystemGetFileType(HANDLE file) { return ::GetFileType(file); }
BOOL WINAPI SystemGetFileSize(HANDLE file, PLARGE_INTEGER size) {
  return ::GetFileSizeEx(file, size);
}
BOOL WINAPI SystemCloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

FileCalls gFileCalls{&SystemCreateFile,     &SystemReadFile,    &SystemWriteFile,
                     &SystemSetFilePointer, &SystemGetFileType, &SystemGetFileSize,
                     &SystemCloseHandle};

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

int ErrorOf(DWORD error) { return static_cast<int>(error); }

int OpenNamed(const std::wstring& name, FileAccess access, FileHandle& file,
              std::uint64_t& position) {
  DWORD rights = GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  DWORD disposition = access == FileAccess::kReplace ? CREATE_ALWAYS : OPEN_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (access == FileAccess::kRead) {
    // A folder is refused: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
    rights = GENERIC_READ;
    share |= FILE_SHARE_WRITE;
    disposition = OPEN_EXISTING;
    flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  }
  const HANDLE handle =
      gFileCalls.createFile(name.c_str(), rights, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(GetLastError());
  std::uint64_t start = 0;
  if (access == FileAccess::kAppend) {
    // A pipe or a device has no end to move to; it is written from where it is.
    LARGE_INTEGER end{};
    if (gFileCalls.setFilePointer(handle, LARGE_INTEGER{}, &end, FILE_END) && end.QuadPart > 0) {
      start = static_cast<std::uint64_t>(end.QuadPart);
    }
  }
  file = reinterpret_cast<FileHandle>(handle);
  position = start;
  return 0;
}

int StandardFile(DWORD which, FileHandle& file, std::uint64_t& position) noexcept {
  const HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(GetLastError());
  if (handle == nullptr) return ERROR_INVALID_HANDLE;  // A process started without one.
  LARGE_INTEGER offset{};
  // Fails for a pipe or a console, which have no offset.
  const bool known = gFileCalls.setFilePointer(handle, LARGE_INTEGER{}, &offset, FILE_CURRENT);
  file = reinterpret_cast<FileHandle>(handle);
  position = known && offset.QuadPart > 0 ? static_cast<std::uint64_t>(offset.QuadPart) : 0;
  return 0;
}

}  // namespace

FileCalls& GetFileCalls() noexcept { return gFileCalls; }

int FileOpen(const char* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position) {
  if (length > 3 * kMaxName) return ERROR_FILENAME_EXCED_RANGE;
  if (length != 0 && std::memchr(name, 0, length) != nullptr) return ERROR_INVALID_NAME;
  std::wstring wide;
  if (length != 0) {
    const int units = static_cast<int>(length);
    wide.resize(static_cast<std::size_t>(Utf8ToWide(name, units, nullptr, 0)));
    Utf8ToWide(name, units, wide.data(), static_cast<int>(wide.size()));
  }
  return OpenNamed(wide, access, file, position);
}

int FileOpen(const wchar_t* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position) {
  if (length > kMaxName) return ERROR_FILENAME_EXCED_RANGE;
  if (length != 0 && std::wmemchr(name, 0, length) != nullptr) return ERROR_INVALID_NAME;
  return OpenNamed(std::wstring(name, length), access, file, position);
}

int FileRead(FileHandle file, void* buffer, std::size_t count, std::size_t& read) noexcept {
  read = 0;
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(count < kMaxCall ? count : kMaxCall);
  if (!gFileCalls.readFile(ToHandle(file), buffer, asked, &got, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone is at its end.
    return error == ERROR_BROKEN_PIPE ? 0 : ErrorOf(error);
  }
  read = got;
  return 0;
}

int FileWrite(FileHandle file, const void* buffer, std::size_t count,
              std::size_t& written) noexcept {
  written = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (written < count) {
    const std::size_t left = count - written;
    DWORD put = 0;
    if (!gFileCalls.writeFile(ToHandle(file), bytes + written,
                              static_cast<DWORD>(left < kMaxCall ? left : kMaxCall), &put,
                              nullptr)) {
      return ErrorOf(GetLastError());
    }
    if (put == 0) return ERROR_DISK_FULL;
    written += put;
  }
  return 0;
}

int FileSeek(FileHandle file, std::uint64_t position) noexcept {
  // A position beyond the largest offset turns negative, which the system
  // refuses (ERROR_NEGATIVE_SEEK).
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(position);
  return gFileCalls.setFilePointer(ToHandle(file), distance, nullptr, FILE_BEGIN)
             ? 0
             : ErrorOf(GetLastError());
}

int FileStatus(FileHandle file, std::uint64_t& size, bool& regular) noexcept {
  SetLastError(NO_ERROR);
  const DWORD type = gFileCalls.getFileType(ToHandle(file));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return ErrorOf(GetLastError());
  regular = type == FILE_TYPE_DISK;
  size = 0;
  if (!regular) return 0;
  LARGE_INTEGER bytes{};
  if (!gFileCalls.getFileSize(ToHandle(file), &bytes)) return ErrorOf(GetLastError());
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return 0;
}

int FileClose(FileHandle file) noexcept {
  return gFileCalls.closeHandle(ToHandle(file)) ? 0 : ErrorOf(GetLastError());
}

int StandardInputFile(FileHandle& file, std::uint64_t& position) noexcept {
  return StandardFile(STD_INPUT_HANDLE, file, position);
}

int StandardOutputFile(FileHandle& file, std::uint64_t& position) noexcept {
  return StandardFile(STD_OUTPUT_HANDLE, file, position);
}

std::wstring FileErrorText(int error) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, text,
                                static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  if (length == 0) return L"system error " + std::to_wstring(static_cast<unsigned>(error));
  return std::wstring(text, length);
}

}  // namespace misc::platform
