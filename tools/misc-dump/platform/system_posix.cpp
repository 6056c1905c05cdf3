#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "tools/misc-dump/platform/system.h"

namespace misc::dump::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return args;
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool SeekTo(std::FILE* stream, std::uint64_t offset) noexcept {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void UseBinaryMode(std::FILE* /*stream*/) noexcept {}

std::optional<std::uint64_t> BytesLeftInFile(std::FILE* stream) noexcept {
  const int fd = fileno(stream);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const off_t position = ftello(stream);  // Counts what stdio has buffered.
  if (position < 0 || position > status.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size - position);
}

void WriteError(std::string_view text) noexcept {
  // Nowhere is left to report a failure of the error stream itself.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

unsigned long ProcessId() noexcept { return static_cast<unsigned long>(getpid()); }

}  // namespace misc::dump::platform
