#include <unistd.h>

#include <cstdio>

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

bool TextLinesEndInCrLf() noexcept { return false; }

void WriteError(std::string_view text) noexcept {
  // Nowhere is left to report a failure of the error stream itself.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

unsigned long ProcessId() noexcept { return static_cast<unsigned long>(getpid()); }

}  // namespace misc::dump::platform
