// misc-dump's main logic, apart from main() so that tests run it in-process:
// parses the command line, decodes the file record by record with the
// library's reader and writes the records and any error to the given
// streams.
//
// Memory: the file is read once, front to back, through FileInput's one
// fixed buffer, and only the record being decoded is held. Nothing is sized
// from a stored size before its bytes have been read: a string is presized
// to at most the reader's kPresizeLimit characters and grows only with the
// characters actually read, so a corrupt size ends at the end of the file.
//
// Exit codes: kExitOk; kExitBadData when the file does not hold what the
// layout says (it runs short, or a stored size is impossible); kExitUsage for
// a bad command line or layout; kExitFileError when the file cannot be opened
// or read.

#ifndef MISC_TOOLS_MISC_DUMP_DUMP_H_
#define MISC_TOOLS_MISC_DUMP_DUMP_H_

#include <ostream>
#include <string>
#include <vector>

namespace misc::dump {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadData = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFileError = 3;

// The text that --help prints.
std::string HelpText();

// Runs the tool on `args` (the command line without the program's name).
// Records go to `out` as they are decoded, so those before a failure are
// shown; messages and progress go to `err`. `showProgress` allows the
// progress line (see progress.h); --no-progress overrides it.
// Returns the exit code; THROWS std::bad_alloc only.
int RunDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool showProgress);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_DUMP_H_
