#include "tools/misc-dump/dump.h"

#include <cstdint>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/oxException.h"
#include "tools/misc-dump/decoder.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/format.h"
#include "tools/misc-dump/layout.h"
#include "tools/misc-dump/progress.h"

namespace misc::dump {
namespace {

struct Options {
  std::string file;
  std::string layout;
  bool compact = false;
  bool chars16 = false;
  bool sizes64 = false;
  bool repeat = false;
  bool json = false;
  bool progress = true;
  bool help = false;
};

// Fills `options` from `args`; on a bad command line returns false with the
// reason in `error`.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--compact") {
      options.compact = true;
    } else if (arg == "--chars16") {
      options.chars16 = true;
    } else if (arg == "--sizes64") {
      options.sizes64 = true;
    } else if (arg == "--repeat" || arg == "-r") {
      options.repeat = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-progress") {
      options.progress = false;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.help) return true;
  if (positional.size() != 2) {
    error = "expected a FILE and a LAYOUT, got " + std::to_string(positional.size()) + " argument" +
            (positional.size() == 1 ? "" : "s");
    return false;
  }
  options.file = positional[0];
  options.layout = positional[1];
  return true;
}

std::string Narrow(const oxString& text) { return oxString::ToNarrow(text.GetWideString()); }

}  // namespace

std::string HelpText() {
  return "Usage: misc-dump [OPTIONS] FILE LAYOUT\n"
         "\n"
         "Decodes FILE, a run of stored basic values, with the misc basic-types reader\n"
         "and prints one line per record.\n"
         "\n"
         "LAYOUT lists the fields of one record in stored order, separated by spaces;\n"
         "each is a TYPE or NAME:TYPE (unnamed fields are called f1, f2, ...). Types:\n"
         "  " +
         TypeList() +
         "\n"
         "  u32/i32 take 2 bytes and f64 4 with --compact; size is 8 bytes with\n"
         "  --sizes64, else as u32; str is a size and 1-byte characters (2 with\n"
         "  --chars16); wstr is a size and 2-byte characters.\n"
         "\n"
         "Options:\n"
         "  --compact      compact numbers: 32-bit integers in 2 bytes, doubles in 4\n"
         "  --chars16      characters of str fields in 2 bytes\n"
         "  --sizes64      sizes (string lengths among them) in 8 bytes\n"
         "  -r, --repeat   the record repeats until the end of the file\n"
         "  --json         one JSON object per record and line\n"
         "  --no-progress  never show progress (shown on stderr for long runs when\n"
         "                 stderr is a terminal and stdout is not)\n"
         "  -h, --help     this text\n"
         "\n"
         "Strings are printed in double quotes, with \\\" \\\\ \\n \\r \\t and \\uXXXX for\n"
         "every code unit outside printable ASCII.\n"
         "\n"
         "Exit status: 0 decoded; 1 the file does not hold what LAYOUT says (the\n"
         "failing record, field, type and byte offset are printed with the reader's\n"
         "error); 2 bad command line or layout; 3 the file cannot be opened or read.\n"
         "\n"
         "Examples:\n"
         "  misc-dump --repeat examples/data/log.bin \\\n"
         "      \"seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64\"\n"
         "  misc-dump --compact --chars16 -r --json examples/data/log-compact-chars16.bin \\\n"
         "      \"seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64\"\n"
         "  misc-dump header.bin \"u32 u16 size\"\n";
}

int RunDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool showProgress) {
  Options options;
  std::string usageError;
  if (!ParseArguments(args, options, usageError)) {
    err << "misc-dump: " << usageError << " (see misc-dump --help)\n";
    return kExitUsage;
  }
  if (options.help) {
    out << HelpText();
    return kExitOk;
  }

  Layout layout;
  try {
    layout = ParseLayout(options.layout);
  } catch (const LayoutError& e) {
    err << "misc-dump: bad layout: " << e.Describe() << "\n";
    return kExitUsage;
  }

  try {
    FileInput input(options.file);
    oxCompilerBIBasicTypes reader(&input, options.compact, options.chars16, options.sizes64);
    Progress progress(err, showProgress && options.progress, input.Size());
    std::vector<Value> values;
    std::uint64_t record = 0;
    try {
      while (!options.repeat || !input.AtEnd()) {
        ++record;
        const std::uint64_t start = input.Offset();
        DecodeRecord(reader, input, layout, record, values);
        out << (options.json ? FormatRecordJson(record, start, layout, values)
                             : FormatRecordText(record, start, layout, values))
            << '\n';
        progress.Update(input.Offset(), record);
        if (!options.repeat) break;
      }
    } catch (const oxException& e) {
      progress.Finish();
      out.flush();
      err << "misc-dump: " << options.file << ": " << Narrow(e.GetErrorReport()) << "\n";
      return kExitBadData;
    }
    progress.Finish();
    if (!input.AtEnd()) {
      const std::uint64_t offset = input.Offset();
      err << "misc-dump: note: " << options.file << ": ";
      if (input.Size() && *input.Size() > offset) {
        err << (*input.Size() - offset) << " bytes";
      } else {
        err << "bytes";
      }
      err << " after byte offset " << offset
          << " not decoded (--repeat decodes records to the end)\n";
    }
  } catch (const FileError& e) {
    out.flush();
    err << "misc-dump: " << e.message << "\n";
    return kExitFileError;
  }
  return kExitOk;
}

}  // namespace misc::dump
