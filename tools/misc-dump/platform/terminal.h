// The one operating-system service misc-dump needs beyond the standard
// library: whether a standard stream is a terminal, which decides whether
// progress is shown. One implementation per platform, chosen by the build.

#ifndef MISC_TOOLS_MISC_DUMP_PLATFORM_TERMINAL_H_
#define MISC_TOOLS_MISC_DUMP_PLATFORM_TERMINAL_H_

#include <cstdio>

namespace misc::dump::platform {

// True when `stream` (stdout or stderr, say) writes to a terminal or console.
// Never throws.
bool IsTerminal(std::FILE* stream) noexcept;

}  // namespace misc::dump::platform

#endif  // MISC_TOOLS_MISC_DUMP_PLATFORM_TERMINAL_H_
