// Files on POSIX systems: file descriptors opened close-on-exec, read and
// written with read(2) and write(2), 64-bit offsets. An interrupted call is
// made again; a call larger than kMaxCall bytes is made in pieces, as some
// systems refuse or cut larger ones. Every system call goes through the
// table of file_calls_posix.h, which tests use to make calls fail.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "misc/internal/platform/file.h"
#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/posix/file_calls_posix.h"

namespace misc::platform {
namespace {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "file offsets of 64 bits");

constexpr std::size_t kMaxCall = std::size_t{1} << 30;
// The longest wide name converted: far beyond any system's limit, so that a
// longer one is refused as the system would, and small enough that its
// UTF-8 fits the conversion's int.
constexpr std::size_t kMaxWideName = std::size_t{1} << 20;

int SystemOpen(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }

FileCalls gFileCalls{&SystemOpen, &::read, &::write, &::lseek, &::fstat, &::close};

int OpenNamed(const char* name, FileAccess access, FileHandle& file, std::uint64_t& position) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (access == FileAccess::kReplace) flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (access == FileAccess::kAppend) flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  int fd = -1;
  do {
    fd = gFileCalls.open(name, flags, 0666);  // Less the process's umask.
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  if (access == FileAccess::kRead) {
    // A folder opens for reading here, where Windows refuses it; refused
    // here too, so that both say so when it is opened.
    struct stat status {};
    if (gFileCalls.fstat(fd, &status) != 0) {
      error = errno;
    } else if (S_ISDIR(status.st_mode)) {
      error = EISDIR;
    }
  }
  std::uint64_t start = 0;
  if (access == FileAccess::kAppend) {
    // A pipe or a device has no end to seek to; it is written from where it is.
    const off_t end = gFileCalls.lseek(fd, 0, SEEK_END);
    if (end > 0) start = static_cast<std::uint64_t>(end);
  }
  if (error != 0) {
    static_cast<void>(gFileCalls.close(fd));
    return error;
  }
  file = fd;
  position = start;
  return 0;
}

int StandardFile(int fd, FileHandle& file, std::uint64_t& position) noexcept {
  if (fcntl(fd, F_GETFD) < 0) return errno;
  const off_t offset = gFileCalls.lseek(fd, 0, SEEK_CUR);  // Fails for a pipe.
  file = fd;
  position = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  return 0;
}

// The text of the GNU strerror_r, which returns it, or of the XSI one, which
// fills the buffer; the C library declares one of the two.
template <typename Result>
std::string Words(Result result, const char* buffer, int error) {
  if constexpr (std::is_same_v<Result, int>) {
    if (result != 0) return "system error " + std::to_string(error);
    return buffer;
  } else {
    return result;
  }
}

}  // namespace

FileCalls& GetFileCalls() noexcept { return gFileCalls; }

int FileOpen(const char* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position) {
  if (length != 0 && std::memchr(name, 0, length) != nullptr) return EINVAL;
  const std::string terminated(name, length);
  return OpenNamed(terminated.c_str(), access, file, position);
}

int FileOpen(const wchar_t* name, std::size_t length, FileAccess access, FileHandle& file,
             std::uint64_t& position) {
  if (length > kMaxWideName) return ENAMETOOLONG;
  if (length != 0 && std::wmemchr(name, 0, length) != nullptr) return EINVAL;
  std::string utf8;
  if (length != 0) {
    // Within kMaxWideName the conversion cannot fail: it sizes, then fills.
    const int units = static_cast<int>(length);
    utf8.resize(static_cast<std::size_t>(WideToUtf8(name, units, nullptr, 0)));
    WideToUtf8(name, units, utf8.data(), static_cast<int>(utf8.size()));
  }
  return OpenNamed(utf8.c_str(), access, file, position);
}

int FileRead(FileHandle file, void* buffer, std::size_t count, std::size_t& read) noexcept {
  read = 0;
  const std::size_t asked = count < kMaxCall ? count : kMaxCall;
  ssize_t got = -1;
  do {
    got = gFileCalls.read(static_cast<int>(file), buffer, asked);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  read = static_cast<std::size_t>(got);
  return 0;
}

int FileWrite(FileHandle file, const void* buffer, std::size_t count,
              std::size_t& written) noexcept {
  written = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (written < count) {
    const std::size_t left = count - written;
    const ssize_t put = gFileCalls.write(static_cast<int>(file), bytes + written,
                                         left < kMaxCall ? left : kMaxCall);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    written += static_cast<std::size_t>(put);
  }
  return 0;
}

int FileSeek(FileHandle file, std::uint64_t position) noexcept {
  // A position beyond the largest offset turns negative, which the system
  // refuses (EINVAL).
  const auto offset = static_cast<off_t>(position);
  return gFileCalls.lseek(static_cast<int>(file), offset, SEEK_SET) < 0 ? errno : 0;
}

int FileStatus(FileHandle file, std::uint64_t& size, bool& regular) noexcept {
  struct stat status {};
  if (gFileCalls.fstat(static_cast<int>(file), &status) != 0) return errno;
  regular = S_ISREG(status.st_mode);
  size = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  return 0;
}

int FileClose(FileHandle file) noexcept {
  // Not made again on EINTR: the descriptor is gone whatever close returns.
  return gFileCalls.close(static_cast<int>(file)) != 0 ? errno : 0;
}

int StandardInputFile(FileHandle& file, std::uint64_t& position) noexcept {
  return StandardFile(STDIN_FILENO, file, position);
}

int StandardOutputFile(FileHandle& file, std::uint64_t& position) noexcept {
  return StandardFile(STDOUT_FILENO, file, position);
}

std::wstring FileErrorText(int error) {
  char buffer[256] = {};
  const std::string words = Words(strerror_r(error, buffer, sizeof buffer), buffer, error);
  // The system's text is in the narrow encoding (UTF-8 here), which never
  // has fewer bytes than characters.
  std::wstring wide(words.size(), L'\0');
  const int made = NarrowToWide(words.data(), static_cast<int>(words.size()), wide.data(),
                                static_cast<int>(wide.size()));
  wide.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  return wide;
}

}  // namespace misc::platform
