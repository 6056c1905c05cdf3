#include "tools/misc-dump/dump.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "misc/exceptions/oxException.h"
#include "misc/files/oxFileStream.h"
#include "tools/misc-dump/decoder.h"
#include "tools/misc-dump/encode.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/format.h"
#include "tools/misc-dump/hex_view.h"
#include "tools/misc-dump/layout.h"
#include "tools/misc-dump/platform/system.h"
#include "tools/misc-dump/progress.h"

namespace misc::dump {
namespace {

enum class Form { kText, kJsonLines, kJsonArray };

struct Options {
  std::string file;
  std::string layout;
  std::string layoutFile;  // --layout-file: the layout comes from this file.
  std::string header;      // --header: decoded once before the records.
  bool hasHeader = false;
  std::string encodeOutput;  // --encode: the binary file written from JSON.
  bool encode = false;
  std::optional<std::uint64_t> offset;  // --offset: where the records start.
  std::uint64_t skip = 0;               // --skip: records passed over first.
  std::optional<std::uint64_t> count;   // --count: the most records shown.
  std::optional<bool> showBytes;        // --show-bytes, --no-show-bytes.
  bool iJson = false;                   // --i-json.
  oxStoredEncoding encoding;
  bool repeat = false;
  Form form = Form::kText;
  bool progress = true;
  bool help = false;
  bool version = false;
  std::uint64_t maxStringSize = DecodeSettings{}.maxStringSize;
};

constexpr const char* kStandardInputName = "standard input";

bool ParseCount(const std::string& text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Fills `options` from `args`; on a bad command line returns false with the
// reason in `error`.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);  // "-" among them: standard input.
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--compact") {
      options.encoding.compactNumbers = true;
    } else if (arg == "--chars16") {
      options.encoding.chars16 = true;
    } else if (arg == "--sizes64") {
      options.encoding.sizes64 = true;
    } else if (arg == "--repeat" || arg == "-r") {
      options.repeat = true;
    } else if (arg == "--json") {
      if (options.form == Form::kText) options.form = Form::kJsonLines;
    } else if (arg == "--json-array") {
      options.form = Form::kJsonArray;
    } else if (arg == "--i-json") {
      options.iJson = true;
      if (options.form == Form::kText) options.form = Form::kJsonLines;
    } else if (arg == "--max-string" || arg.rfind("--max-string=", 0) == 0) {
      std::string count;
      if (arg == "--max-string") {
        if (i + 1 == args.size()) {
          error = "--max-string needs a number of characters";
          return false;
        }
        count = args[++i];
      } else {
        count = arg.substr(arg.find('=') + 1);
      }
      if (!ParseCount(count, options.maxStringSize)) {
        error = "--max-string takes a number of characters, not '" + count + "'";
        return false;
      }
    } else if (arg == "--header" || arg == "--layout-file" || arg == "--encode") {
      if (i + 1 == args.size()) {
        error = arg + (arg == "--header" ? " needs a LAYOUT" : " needs a FILE");
        return false;
      }
      if (arg == "--encode") {
        options.encodeOutput = args[++i];
        options.encode = true;
        // '-' names standard input as FILE; as OUTPUT it would quietly make a
        // file of that name, so it is refused (./- names such a file).
        if (options.encodeOutput == "-") {
          error = "--encode takes a file name, not '-' (./- is a file called '-')";
          return false;
        }
      } else if (arg == "--header") {
        options.header = args[++i];
        options.hasHeader = true;
      } else {
        options.layoutFile = args[++i];
      }
    } else if (arg == "--offset" || arg == "--skip" || arg == "--count") {
      std::uint64_t number = 0;
      if (i + 1 == args.size() || !ParseCount(args[i + 1], number)) {
        error = arg + " takes a number" +
                (i + 1 == args.size() ? std::string() : ", not '" + args[i + 1] + "'");
        return false;
      }
      ++i;
      if (arg == "--offset") {
        options.offset = number;
      } else if (arg == "--skip") {
        options.skip = number;
      } else {
        options.count = number;
      }
    } else if (arg == "--show-bytes" || arg == "--no-show-bytes") {
      options.showBytes = arg == "--show-bytes";
    } else if (arg == "--no-progress") {
      options.progress = false;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.help || options.version) return true;
  if (!options.layoutFile.empty()) {
    if (positional.size() != 1) {
      error = "with --layout-file, expected a FILE and no LAYOUT, got " +
              std::to_string(positional.size()) + " arguments";
      return false;
    }
    options.file = positional[0];
    return true;
  }
  if (positional.size() < 2) {
    error = "expected a FILE and a LAYOUT, got " + std::to_string(positional.size()) + " argument" +
            (positional.size() == 1 ? "" : "s");
    return false;
  }
  options.file = positional[0];
  // The layout may come quoted as one argument or as one argument per field.
  for (std::size_t i = 1; i < positional.size(); ++i) {
    if (i > 1) options.layout += ' ';
    options.layout += positional[i];
  }
  return true;
}

// The text of a layout file, whole. THROWS FileError.
std::string ReadLayoutFile(const std::string& path) {
  FileInput input(path);
  std::string text;
  char chunk[4096];
  while (true) {
    std::uint64_t count = sizeof chunk;
    input.Read(chunk, count);
    if (count == 0) break;
    text.append(chunk, static_cast<std::size_t>(count));
  }
  return text;
}

std::string Narrow(const oxString& text) { return oxString::ToNarrow(text.GetWideString()); }

// Appends each record in the chosen form, with what goes before the first
// and after the last.
class RecordWriter {
 public:
  RecordWriter(Output& output, Form form, const Layout& layout, const Layout* header, bool iJson)
      : mOutput(output), mForm(form), mRecordForm(layout, form != Form::kText, false, iJson) {
    if (header != nullptr) mHeaderForm.emplace(*header, form != Form::kText, true, iJson);
  }

  // Writes a record, or the header for `record` 0, from the Values of
  // RecordDecoder::Decode or the FlatRecord of DecodeFlat.
  template <typename Values>
  void Write(std::uint64_t record, std::uint64_t offset, const Values& values) {
    const RecordForm& form = record == 0 ? *mHeaderForm : mRecordForm;
    // Two more characters than a record takes: ",\n" before it or "\n" after.
    char* to = mOutput.Reserve(form.Bound(values) + 2);
    if (mForm == Form::kJsonArray) {
      *to++ = mWritten == 0 ? '[' : ',';
      *to++ = '\n';
      to = form.Write(to, record, offset, values);
    } else {
      to = form.Write(to, record, offset, values);
      *to++ = '\n';
    }
    mOutput.Advance(to);
    ++mWritten;
    mOutput.Commit();
  }

  // Closes the array, also after a failure, so that the records decoded
  // before it still form one valid document; then flushes. Without
  // `closeEmpty` an array with no record is not written at all (for an input
  // that could not be opened).
  void Finish(bool closeEmpty = true) {
    if (mForm == Form::kJsonArray && (mWritten != 0 || closeEmpty)) {
      mOutput.Append(mWritten == 0 ? "[\n]\n" : "\n]\n");
    }
    mOutput.Flush();
  }

 private:
  Output& mOutput;
  Form mForm;
  RecordForm mRecordForm;
  std::optional<RecordForm> mHeaderForm;
  std::uint64_t mWritten = 0;
};

// Decodes the input as `options` say; returns the exit code.
// THROWS OutputError, std::bad_alloc.
// Ends a run that stopped at --count: no note about the bytes after it.
int Finished(Progress& progress, RecordWriter& writer) {
  progress.Finish();
  writer.Finish();
  return kExitOk;
}

// Prints the bytes around `offset` of the file `path` (empty for standard
// input, which cannot be read again).
void ShowBytesAround(const std::string& path, std::uint64_t offset, std::ostream& err) {
  if (path.empty()) {
    err << "  (the bytes around offset " << offset << " cannot be shown: standard input)\n";
    return;
  }
  try {
    FileInput again(path);
    const std::uint64_t start = HexViewStart(offset);
    std::vector<std::uint8_t> bytes;
    if (again.SkipTo(start)) {
      bytes.resize(static_cast<std::size_t>(offset - start + 3 * kHexLineBytes));
      std::uint64_t got = bytes.size();
      again.Read(bytes.data(), got);
      bytes.resize(static_cast<std::size_t>(got));
    }
    err << "  the bytes around offset " << offset << ":\n" << HexView(bytes, start, offset, "    ");
  } catch (const FileError& e) {
    err << "  (the bytes around offset " << offset << " cannot be shown: " << e.message << ")\n";
  }
}

int Decode(const Options& options, const Layout& layout, const Layout* header, Output& output,
           std::ostream& err, oxFileInputStream* standardInput, bool showProgress,
           bool errorIsTerminal) {
  const bool fromStandardInput = options.file == "-";
  const std::string name = fromStandardInput ? kStandardInputName : options.file;
  RecordWriter writer(output, options.form, layout, header, options.iJson);
  try {
    std::unique_ptr<FileInput> opened = fromStandardInput
                                            ? std::make_unique<FileInput>(standardInput, name)
                                            : std::make_unique<FileInput>(options.file);
    FileInput& input = *opened;
    DecodeSettings settings;
    settings.encoding = options.encoding;
    settings.maxStringSize = options.maxStringSize;
    RecordDecoder decoder(input, settings);
    Progress progress(err, showProgress && options.progress, input.Size());
    std::vector<Value> values;
    std::uint64_t record = 0;
    try {
      if (header != nullptr) {
        decoder.Decode(*header, 0, values);
        writer.Write(0, 0, values);
      }
      if (options.offset && !input.SkipTo(std::max(*options.offset, input.Offset()))) {
        progress.Finish();
        writer.Finish();
        err << "misc-dump: " << name << ": --offset " << *options.offset
            << " is past the end of the input (" << input.Offset() << " bytes)\n";
        return kExitBadData;
      }
      const bool repeat = options.repeat || options.skip != 0 || options.count;
      // Fixed-size records are passed over by one move of the input; others
      // are decoded one by one without being shown.
      const std::optional<std::uint64_t> fixed =
          FixedRecordBytes(layout.fields, internal::StoredEncodingIndex(options.encoding));
      if (options.skip != 0 && fixed && *fixed != 0) {
        const std::uint64_t left = input.BytesLeft().value_or(~std::uint64_t{0});
        const std::uint64_t records = std::min(options.skip, left / *fixed);
        input.SkipTo(input.Offset() + records * *fixed);
        record = records;
      }
      if (record < options.skip) {
        // Nothing is printed while records are passed over, so the progress
        // line may show on a terminal even when the records will go to one;
        // it is cleared before the first record.
        Progress skipping(err, options.progress && (showProgress || errorIsTerminal), input.Size());
        while (record < options.skip && !input.AtEnd()) {
          ++record;
          decoder.Decode(layout, record, values);
          skipping.Update(input.Offset(), record);
        }
        skipping.Finish();
      }
      std::uint64_t shown = 0;
      while ((!repeat || !input.AtEnd()) && (!options.count || shown < *options.count)) {
        ++record;
        const std::uint64_t start = input.Offset();
        if (layout.flat) {
          writer.Write(record, start, decoder.DecodeFlat(layout, record));
        } else {
          decoder.Decode(layout, record, values);
          writer.Write(record, start, values);
        }
        ++shown;
        progress.Update(input.Offset(), record);
        if (!repeat) break;
      }
      if (options.count) return Finished(progress, writer);
    } catch (const oxException& e) {
      progress.Finish();
      writer.Finish();
      err << "misc-dump: " << name << ": " << Narrow(e.GetErrorReport()) << "\n";
      if (options.showBytes.value_or(errorIsTerminal)) {
        ShowBytesAround(fromStandardInput ? std::string() : options.file, decoder.FailureOffset(),
                        err);
      }
      return kExitBadData;
    }
    progress.Finish();
    writer.Finish();
    if (!input.AtEnd()) {
      const std::uint64_t offset = input.Offset();
      err << "misc-dump: note: " << name << ": ";
      if (input.Size() && *input.Size() > offset) {
        err << (*input.Size() - offset) << " bytes";
      } else {
        err << "bytes";
      }
      err << " after byte offset " << offset
          << " not decoded (--repeat decodes records to the end)\n";
    }
  } catch (const FileError& e) {
    writer.Finish(false);
    err << "misc-dump: " << e.message << "\n";
    return kExitFileError;
  }
  return kExitOk;
}

// The binary file that --encode writes. A regular file (or a new name) is
// written to a partial file beside it, which Commit() renames over it once
// the whole input is encoded, so a failed run never leaves a partial file
// under the name asked for (and an OUTPUT that is also the input is read
// whole before it is replaced). The partial file is created only where no
// file of its name exists, and only it is ever removed: OUTPUT.partial, or
// OUTPUT.partial.2 and on when that name is taken. A symbolic link is kept,
// and its target replaced; the replacement keeps the permission bits of the
// file it replaces. A device, pipe or socket is written in place: nothing
// can replace it, and its write failures are those of any output.
class EncodedFile : public oxBinOutputStream {
 public:
  // THROWS FileError when the file cannot be created or opened.
  explicit EncodedFile(const std::string& name) {
    const platform::OutputTarget target = platform::InspectOutput(name);
    if (target.kind == platform::OutputTarget::Kind::kOther) {
      mDirect = true;
      mPartial = name;
      Open(mPartial, oxFileOutputStream::Mode::kReplace);
      return;
    }
    mPath = target.path;
    CreatePartial(target.permissions);
    try {
      // The file is new and empty; appending to it leaves it as created.
      Open(mPartial, oxFileOutputStream::Mode::kAppend);
    } catch (...) {
      platform::RemoveFile(mPartial);
      throw;
    }
  }
  ~EncodedFile() override {
    mFile.reset();  // Closed first: Windows removes no file that is open.
    if (!mCommitted && !mDirect) platform::RemoveFile(mPartial);
  }
  EncodedFile(const EncodedFile&) = delete;
  EncodedFile& operator=(const EncodedFile&) = delete;

  // True when OUTPUT is written in place and bytes were handed to it: a
  // failure then cannot take back the records before it.
  bool WroteInPlace() const { return mDirect && mTaken != 0; }

  // THROWS OutputError with the system's reason when not all bytes are taken.
  void Write(const void* buffer, std::uint64_t& count) override {
    mTaken += count;
    try {
      mFile->Write(buffer, count);
    } catch (const oxFileException& e) {
      Fail("cannot write", e.GetReason().ToUtf8());
    }
  }

  // Closes the file, checking its last write, and gives it its name.
  // THROWS OutputError.
  void Commit() {
    try {
      mFile->Close();
    } catch (const oxFileException& e) {
      Fail("cannot write", e.GetReason().ToUtf8());
    }
    if (!mDirect && !platform::RenameReplacing(mPartial, mPath)) {
      Fail("cannot rename to '" + mPath + "'", std::strerror(errno));
    }
    mCommitted = true;
  }

 private:
  // The most partial names tried before giving up.
  static constexpr int kPartialNames = 100;

  void CreatePartial(long permissions) {
    for (int n = 1; n <= kPartialNames; ++n) {
      mPartial = mPath + ".partial" + (n == 1 ? std::string() : "." + std::to_string(n));
      if (platform::CreateNewFile(mPartial, permissions)) return;
      if (errno != EEXIST) {
        throw FileError{"cannot create '" + mPartial + "': " + std::strerror(errno)};
      }
    }
    throw FileError{"cannot create a partial file beside '" + mPath + "': '" + mPath +
                    ".partial' and '" + mPath + ".partial.2' to '.partial." +
                    std::to_string(kPartialNames) + "' exist already"};
  }

  void Open(const std::string& path, oxFileOutputStream::Mode mode) {
    try {
      mFile.emplace(path, mode);
    } catch (const oxFileException& e) {
      throw FileError{"cannot create '" + path + "': " + e.GetReason().ToUtf8()};
    }
  }

  [[noreturn]] void Fail(const std::string& what, const std::string& reason) const {
    throw OutputError{mPartial + ": " + what + ": " + reason};
  }

  std::string mPath;     // The file replaced at the end; empty when written in place.
  std::string mPartial;  // The file written: the partial one, or OUTPUT itself.
  std::optional<oxFileOutputStream> mFile;
  bool mDirect = false;  // OUTPUT is written in place.
  bool mCommitted = false;
  std::uint64_t mTaken = 0;  // Bytes handed to Write.
};

// Encodes the JSON input into --encode's file; returns the exit code.
// THROWS OutputError, std::bad_alloc.
int Encode(const Options& options, const Layout& layout, const Layout* header, std::ostream& err,
           oxFileInputStream* standardInput) {
  const bool fromStandardInput = options.file == "-";
  const std::string name = fromStandardInput ? kStandardInputName : options.file;
  const oxStoredEncoding encoding = options.encoding;
  try {
    std::unique_ptr<FileInput> input = fromStandardInput
                                           ? std::make_unique<FileInput>(standardInput, name)
                                           : std::make_unique<FileInput>(options.file);
    EncodedFile output(options.encodeOutput);
    try {
      EncodeJson(*input, layout, header, encoding, output);
    } catch (const EncodeError& e) {
      err << "misc-dump: " << name << ": " << e.Describe() << "\n";
      if (output.WroteInPlace()) {
        err << "misc-dump: " << options.encodeOutput
            << " is not a regular file: the records before that were written to it\n";
      } else {
        err << "misc-dump: nothing written to " << options.encodeOutput << "\n";
      }
      return kExitBadData;
    }
    input.reset();  // Closed first: Windows replaces no file that is open.
    output.Commit();
  } catch (const FileError& e) {
    err << "misc-dump: " << e.message << "\n";
    return kExitFileError;
  }
  return kExitOk;
}

}  // namespace

std::string HelpText() {
  return "Usage: misc-dump [OPTIONS] FILE LAYOUT...\n"
         "\n"
         "Decodes FILE, a run of stored basic values, with the misc basic-types reader\n"
         "and prints one line per record. FILE '-' reads standard input.\n"
         "\n"
         "LAYOUT lists the fields of one record in stored order, as one argument\n"
         "(quoted, fields separated by spaces) or as one argument per field; each is\n"
         "a TYPE or NAME:TYPE (unnamed fields are called f1, f2, ...). Types:\n"
         "  " +
         TypeList() +
         "\n"
         "  u32/i32 take 2 bytes and f64 4 with --compact; size is 8 bytes with\n"
         "  --sizes64, else as u32; str is a size and 1-byte characters (2 with\n"
         "  --chars16); wstr is a size and 2-byte characters.\n"
         "Nested records:\n"
         "  v:f32[3]                 an array of a fixed count\n"
         "  n:u32 items:f64[n]       an array counted by an earlier integer field of\n"
         "                           the same record or group\n"
         "  p:{x:f64 y:f64}          a group of fields; groups nest\n"
         "  n:u16 pts:{x:f64 y:f64}[n]  an array of groups ({...} alone: f1, f2, ...)\n"
         "  pad:bytes[4] blob:bytes[len]  raw bytes, fixed or counted, shown as hex\n"
         "  Text shows an array as [a, b], a group as {x=1 y=2}, bytes as <0AFF>;\n"
         "  JSON as arrays, objects and \"0AFF\". A count read from the file must fit\n"
         "  the bytes left (or --max-string from a pipe), else the record fails at once.\n"
         "\n"
         "Options:\n"
         "  --compact         compact numbers: 32-bit integers in 2 bytes, doubles in 4\n"
         "  --chars16         characters of str fields in 2 bytes\n"
         "  --sizes64         sizes (string lengths among them) in 8 bytes\n"
         "  -r, --repeat      the record repeats until the end of the file\n"
         "  --header LAYOUT   a header of this layout comes once before the records\n"
         "  --layout-file F   read LAYOUT from file F (any lines, # starts a comment);\n"
         "                    then no LAYOUT argument is given\n"
         "  --json            JSON Lines: one JSON object per record, one per line\n"
         "  --json-array      one JSON document: an array of the record objects (wins\n"
         "                    over --json, in either order)\n"
         "  --i-json          JSON as every parser reads it alike (I-JSON, RFC 7493): a\n"
         "                    lone surrogate as \\uFFFD, an integer beyond +-(2^53 - 1)\n"
         "                    as a string of its digits (implies --json unless\n"
         "                    --json-array is given)\n"
         "  --max-string N    refuse a stored string size or count above N when the\n"
         "                    input's length is unknown (a pipe); default 1048576.\n"
         "                    In a file a size must fit the bytes left\n"
         "  --encode OUTPUT   the way back: read FILE as JSON records (the --json lines\n"
         "                    or the --json-array document) and write their stored form\n"
         "                    to the binary file OUTPUT with the same flags and LAYOUT.\n"
         "                    On the first bad value the line, field and reason are\n"
         "                    printed, exit status 1, and OUTPUT is not written\n"
         "                    (a device or pipe is written in place: the records\n"
         "                    before the bad one have reached it)\n"
         "  --offset BYTES    the records start at this byte offset (after --header)\n"
         "  --skip N          pass over N records first (by one seek when every record\n"
         "                    has the same size; progress is shown on a terminal)\n"
         "  --count N         show at most N records (records repeat, as with -r)\n"
         "  --show-bytes      on a failure, show the offset and a hex/ASCII view of the\n"
         "                    bytes around the failing field (the default when stderr\n"
         "                    is a terminal; --no-show-bytes turns it off)\n"
         "  --no-progress     never show progress (shown on stderr for long runs when\n"
         "                    stderr is a terminal and stdout is not)\n"
         "  -h, --help        this text\n"
         "  --version         the version of misc-dump\n"
         "\n"
         "Strings are printed in double quotes, with \\\" \\\\ \\n \\r \\t and \\uXXXX for\n"
         "every other code unit outside printable ASCII. Floats and doubles are\n"
         "printed as the shortest decimal that reads back to the same value, the same\n"
         "in text and JSON; not-a-number and the infinities are nan, inf and -inf,\n"
         "in JSON the strings \"nan\", \"inf\" and \"-inf\". A not-a-number is nan\n"
         "whatever its sign and payload, so --encode stores it back as the default\n"
         "quiet one.\n"
         "\n"
         "Exit status: 0 decoded; 1 the file does not hold what LAYOUT says (the\n"
         "failing record, field, type and byte offset are printed with the reader's\n"
         "error, or a stored size larger than the bytes left); 2 bad command line or\n"
         "layout; 3 the file cannot be opened or read; 4 the output cannot be\n"
         "written (the run stops at the first failed write).\n"
         "\n"
         "Examples:\n"
         "  misc-dump --repeat examples/data/log.bin \\\n"
         "      \"seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64\"\n"
         "  misc-dump --compact --chars16 -r --json examples/data/log-compact-chars16.bin \\\n"
         "      \"seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64\"\n"
         "  misc-dump header.bin u32 u16 size\n"
         "  misc-dump -r --header \"magic:u32 version:u16 name:str\" examples/data/nested.bin \\\n"
         "      \"id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n]\" \\\n"
         "      \"ntags:u8 tags:str[ntags]\"\n"
         "  cat examples/data/log.bin | misc-dump -r --json-array - \\\n"
         "      seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64\n";
}

std::string VersionText() { return std::string("misc-dump ") + MISC_DUMP_VERSION + "\n"; }

int RunDump(const std::vector<std::string>& args, OutputSink& out, std::ostream& err,
            oxFileInputStream* standardInput, bool showProgress, bool errorIsTerminal) {
  Output output(out);
  try {
    Options options;
    std::string usageError;
    if (!ParseArguments(args, options, usageError)) {
      err << "misc-dump: " << usageError << " (see misc-dump --help)\n";
      return kExitUsage;
    }
    if (options.help || options.version) {
      output.Append(options.help ? HelpText() : VersionText());
      output.Flush();
      return kExitOk;
    }

    if (!options.layoutFile.empty()) {
      try {
        options.layout = ReadLayoutFile(options.layoutFile);
      } catch (const FileError& e) {
        err << "misc-dump: " << e.message << "\n";
        return kExitFileError;
      }
    }
    Layout layout;
    std::optional<Layout> header;
    try {
      layout = ParseLayout(options.layout);
    } catch (const LayoutError& e) {
      err << "misc-dump: bad layout";
      if (!options.layoutFile.empty()) err << " in " << options.layoutFile;
      err << ": " << e.Describe() << "\n";
      return kExitUsage;
    }
    if (options.hasHeader) {
      try {
        header = ParseLayout(options.header);
      } catch (const LayoutError& e) {
        err << "misc-dump: bad header layout: " << e.Describe() << "\n";
        return kExitUsage;
      }
    }
    if (options.encode) {
      return Encode(options, layout, header ? &*header : nullptr, err, standardInput);
    }
    return Decode(options, layout, header ? &*header : nullptr, output, err, standardInput,
                  showProgress, errorIsTerminal);
  } catch (const OutputError& e) {
    err << "misc-dump: cannot write the output: " << e.reason << "\n";
    return kExitOutputError;
  }
}

}  // namespace misc::dump
