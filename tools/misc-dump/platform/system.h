// The operating-system services misc-dump needs beyond the standard library,
// with text in UTF-8 on every platform: the command line, opening a file by
// name, standard input in binary mode, the bytes left in an open file, and
// the error stream. One implementation per platform, chosen by the build.

#ifndef MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_
#define MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace misc::dump::platform {

// The program's arguments without its name, each in UTF-8. On Windows they
// are taken from the wide command line, so that a name outside the ANSI code
// page arrives whole; elsewhere they are `argv` as given.
std::vector<std::string> Arguments(int argc, char** argv);

// Opens the file named `path` (UTF-8) for reading in binary mode. Returns
// null with errno set when it cannot be opened.
std::FILE* OpenForReading(const std::string& path);

// Creates or empties the file named `path` (UTF-8) and opens it for writing
// in binary mode. Returns null with errno set when it cannot.
std::FILE* OpenForWriting(const std::string& path);

// Removes the file named `path`; false with errno set when it cannot.
bool RemoveFile(const std::string& path);

// Renames the file `from` to `to`, replacing a file of that name (in one
// step where the system can); false with errno set when it cannot.
bool RenameReplacing(const std::string& from, const std::string& to);

// Moves `stream` (opened for reading) to `offset` bytes from its start,
// beyond 4 GiB too; false when it cannot (a pipe).
bool SeekTo(std::FILE* stream, std::uint64_t offset) noexcept;

// Puts `stream` (standard input) in binary mode, so that no byte of it is
// translated. Never throws.
void UseBinaryMode(std::FILE* stream) noexcept;

// The bytes between the position of `stream` and its end when it is a
// regular file; nothing for a pipe, a terminal or a device. Never throws.
std::optional<std::uint64_t> BytesLeftInFile(std::FILE* stream) noexcept;

// Writes `text` (UTF-8) to the error stream: as wide text when it is a
// console, so that every character shows, otherwise as the bytes given.
// Never throws; a failure is ignored, as there is nowhere left to report it.
void WriteError(std::string_view text) noexcept;

// The identifier of the running process, to name temporary files apart.
unsigned long ProcessId() noexcept;

}  // namespace misc::dump::platform

#endif  // MISC_TOOLS_MISC_DUMP_PLATFORM_SYSTEM_H_
