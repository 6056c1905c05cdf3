// The operating-system services misc-dump needs beyond the standard library,
// with text in UTF-8 on every platform: the command line, files by name
// beside the library's file streams (removing, renaming, seeking), the line
// end of text, and the error stream. One implementation per platform, chosen
// by the build.

#ifndef MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_
#define MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_

#include <string>
#include <string_view>
#include <vector>

namespace misc::dump::platform {

// The program's arguments without its name, each in UTF-8. On Windows they
// are taken from the wide command line, so that a name outside the ANSI code
// page arrives whole; elsewhere they are `argv` as given.
std::vector<std::string> Arguments(int argc, char** argv);

// Removes the file named `path`; false with errno set when it cannot.
bool RemoveFile(const std::string& path);

// Renames the file `from` to `to`, replacing a file of that name (in one
// step where the system can); false with errno set when it cannot.
bool RenameReplacing(const std::string& from, const std::string& to);

// True where text ends its lines in CR LF (Windows), as standard output's
// text does there.
bool TextLinesEndInCrLf() noexcept;

// Writes `text` (UTF-8) to the error stream: as wide text when it is a
// console, so that every character shows, otherwise as the bytes given.
// Never throws; a failure is ignored, as there is nowhere left to report it.
void WriteError(std::string_view text) noexcept;

// The identifier of the running process, to name temporary files apart.
unsigned long ProcessId() noexcept;

}  // namespace misc::dump::platform

#endif  // MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_
