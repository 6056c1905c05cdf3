#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "tools/misc-dump/platform/system.h"

namespace misc::dump::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return args;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

OutputTarget InspectOutput(const std::string& name) {
  OutputTarget target;
  target.path = name;
  struct stat info {};
  // What the name reaches as the system opens it: a device, pipe or socket is
  // written in place under the name given. Some links reach one that has no
  // name to follow (/dev/stdout to /proc/self/fd/1 to "pipe:[...]").
  if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    target.kind = OutputTarget::Kind::kOther;
    return target;
  }
  // A chain of links is followed link by link, a relative one from its own
  // folder, so that a link to a file not there yet still names where the
  // file goes; a loop ends after as many links as the system itself follows.
  for (int links = 0; links < 40 && lstat(target.path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
       ++links) {
    std::vector<char> to(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = readlink(target.path.c_str(), to.data(), to.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= to.size()) break;
    std::string next(to.data(), static_cast<std::size_t>(length));
    const std::size_t slash = target.path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos)
      next = target.path.substr(0, slash + 1) + next;
    target.path = next;
  }
  if (stat(target.path.c_str(), &info) != 0) return target;
  if (S_ISREG(info.st_mode)) {
    target.kind = OutputTarget::Kind::kRegular;
    target.permissions = static_cast<long>(info.st_mode & 0777);
  } else if (!S_ISDIR(info.st_mode)) {
    target.kind = OutputTarget::Kind::kOther;
  }
  return target;  // A folder: the rename onto it fails, naming it.
}

bool CreateNewFile(const std::string& path, long permissions) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) return false;
  // Set after the creation, so that the process's umask does not take away
  // what the file replaced had.
  bool made = permissions < 0 || fchmod(file, static_cast<mode_t>(permissions)) == 0;
  made = close(file) == 0 && made;
  if (!made) {
    const int error = errno;
    static_cast<void>(unlink(path.c_str()));  // Created here, so removed here.
    errno = error;
  }
  return made;
}

bool TextLinesEndInCrLf() noexcept { return false; }

void WriteError(std::string_view text) noexcept {
  // Nowhere is left to report a failure of the error stream itself.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

unsigned long ProcessId() noexcept { return static_cast<unsigned long>(getpid()); }

}  // namespace misc::dump::platform
