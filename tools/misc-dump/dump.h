// misc-dump's main logic, apart from main() so that tests run it in-process:
// parses the command line, decodes the input record by record with the
// library's reader and writes the records and any error to the given
// streams.
//
// Memory: the input is read once, front to back, through FileInput's one
// fixed buffer, and only the record being decoded is held. A stored string
// size is checked before anything is sized from it: against the bytes left
// in a file, or against --max-string for an input of unknown length
// (standard input from a pipe), so a corrupt size fails at once.
//
// Exit codes: kExitOk; kExitBadData when the input does not hold what the
// layout says (it runs short, or a stored size is impossible); kExitUsage for
// a bad command line or layout; kExitFileError when the input cannot be
// opened or read; kExitOutputError when the records cannot be written.

#ifndef MISC_TOOLS_MISC_DUMP_DUMP_H_
#define MISC_TOOLS_MISC_DUMP_DUMP_H_

#include <ostream>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "tools/misc-dump/output.h"

namespace misc::dump {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadData = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFileError = 3;
inline constexpr int kExitOutputError = 4;

// The text that --help prints.
std::string HelpText();

// The line that --version prints: "misc-dump 0.1.0\n".
std::string VersionText();

// Runs the tool on `args` (the command line without the program's name, in
// UTF-8). Records go to `out` in blocks as they are decoded, and are flushed
// before any message, so those before a failure are shown; messages and
// progress go to `err`. The FILE `-` reads `standardInput`, or the
// process's standard input when it is null. `showProgress`
// allows the progress line (see progress.h); --no-progress overrides it.
// `errorIsTerminal` makes --show-bytes the default (stderr is a terminal).
// A failed write of `out` ends the run at once with kExitOutputError.
// Returns the exit code; THROWS std::bad_alloc only.
int RunDump(const std::vector<std::string>& args, OutputSink& out, std::ostream& err,
            oxFileInputStream* standardInput, bool showProgress, bool errorIsTerminal = false);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_DUMP_H_
