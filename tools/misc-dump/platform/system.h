// The operating-system services misc-dump needs beyond the standard library,
// with text in UTF-8 on every platform: the command line, files by name
// beside the library's file streams (inspecting, creating, removing, renaming), the line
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

// What an output file's name stands for before it is written.
struct OutputTarget {
  enum class Kind {
    kNone,     // Nothing of that name yet.
    kRegular,  // A regular file, to be replaced whole.
    kOther,    // A device, a pipe or a socket: written in place, never replaced.
  };
  Kind kind = Kind::kNone;
  // The name to replace: the name given with its symbolic links followed, so
  // that a link is kept and its target is what gets replaced.
  std::string path;
  // The permission bits of an existing regular file, which its replacement
  // keeps; -1 when there are none to keep (or the system has none).
  long permissions = -1;
};

// Looks at `name` (following symbolic links) without changing anything.
OutputTarget InspectOutput(const std::string& name);

// Creates the empty file `path` only if nothing of that name exists
// (atomically), with `permissions` unless -1 (else the system's default),
// and closes it. False with errno set when it cannot: EEXIST when the name
// is taken.
bool CreateNewFile(const std::string& path, long permissions);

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
