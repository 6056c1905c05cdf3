// The files of the port contract (see platform.h for the rest): opening,
// reading, writing, positioning and closing a file through the system's own
// calls, with nothing buffered between. The file streams of misc/files build
// on them; they are compiled into that library only, so the core library
// opens no files. One implementation per platform (posix/file_posix.cpp,
// win32/file_win32.cpp), chosen by the build.
//
// Each call returns 0 on success or the system's error number: errno on
// POSIX systems, GetLastError() on Windows. FileErrorText gives the system's
// words for it. No call throws, except where its comment says so.
//
// Private to the library and never installed, as platform.h. The calls are
// safe from any thread; a handle is used by one thread at a time.

#ifndef MISC_INTERNAL_PLATFORM_FILE_H_
#define MISC_INTERNAL_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace misc::platform {

// An open file: a file descriptor (POSIX) or a HANDLE (Windows), held as an
// integer so that holding one needs no system header. kNoFile is no file;
// on Windows it is INVALID_HANDLE_VALUE.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileAccess {
  kRead,     // An existing file, for reading; a folder is refused.
  kReplace,  // For writing, created or emptied.
  kAppend,   // For writing, created or kept, the position at its end.
};

// Opens the file `name`, `length` code units of UTF-8 (`char`) or of the
// platform's wide text (`wchar_t`: UTF-16 on Windows), not zero-terminated;
// each platform converts the form it does not take itself. A zero unit in
// the name is refused with the system's "invalid argument" (POSIX) or
// "invalid name" (Windows). On success `file` is the open file and
// `position` the offset the next read or write takes (its end for kAppend).
// THROWS std::bad_alloc when the name cannot be copied or converted.
int FileOpen(const char* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position);
int FileOpen(const wchar_t* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position);

// Reads up to `count` bytes into `buffer` and sets `read` to the number read:
// fewer than asked only where the system gives fewer (the end of a file, a
// pipe), 0 at the end. An interrupted call is made again.
int FileRead(FileHandle file, void* buffer, std::size_t count, std::size_t& read) noexcept;

// Writes all `count` bytes of `buffer`, in as many calls as the system needs;
// `written` is set to the number written, all of them on success. A call
// that writes nothing and reports no error counts as a full disk.
int FileWrite(FileHandle file, const void* buffer, std::size_t count,
              std::size_t& written) noexcept;

// Moves the offset of the next read or write to `position` bytes from the
// start; past the end is allowed (a write there leaves a hole, read as zeros).
int FileSeek(FileHandle file, std::uint64_t position) noexcept;

// The file's size in bytes when it is a regular file (`regular` true); a
// pipe, a terminal or a device has none (`regular` false, `size` 0).
int FileStatus(FileHandle file, std::uint64_t& size, bool& regular) noexcept;

// Closes `file`. The handle is gone whatever the result: an error reports
// what the system found (a write it could not finish, on a network file
// system), not a handle still open.
int FileClose(FileHandle file) noexcept;

// The process's standard input and output, which the caller does not close,
// and in `position` the offset the next read or write takes there (0 for a
// pipe, a terminal or a device); an error (a handle the process does not
// have) leaves both as they were.
int StandardInputFile(FileHandle& file, std::uint64_t& position) noexcept;
int StandardOutputFile(FileHandle& file, std::uint64_t& position) noexcept;

// The system's words for `error` ("No such file or directory"), without a
// line end; "system error N" where the system has none.
// THROWS std::bad_alloc.
std::wstring FileErrorText(int error);

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_FILE_H_
