// End-to-end tests of misc-dump's main logic, in-process: command lines as a
// user gives them, on the sample files and on files made here, checking the
// whole output and the exit code.

#include "tools/misc-dump/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tools/misc-dump/output.h"
#include "tools/misc-dump/samples.h"
#include "tools/misc-dump/temp_dir_test.h"

namespace misc::dump {
namespace {

using test::TempDir;

// Keeps what is written; can refuse the write numbered `failWrite` (from 1)
// or the flush, as a full disk or a closed pipe does.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override {
    ++writes;
    if (failWrite && writes >= *failWrite) throw OutputError{"No space left on device"};
    text.append(bytes);
  }
  void Flush() override {
    if (failFlush) throw OutputError{"Broken pipe"};
  }

  std::string text;
  int writes = 0;
  std::optional<int> failWrite;
  bool failFlush = false;
};

struct DumpRun {
  int code;
  std::string out;
  std::string err;
};

DumpRun Dump(const std::vector<std::string>& args, bool progress = false,
             oxFileInputStream* standardInput = nullptr) {
  StringSink out;
  std::ostringstream err;
  const int code = RunDump(args, out, err, standardInput, progress);
  return {code, out.text, err.str()};
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // Through the path object, so that a non-Latin name reaches Windows whole.
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  EXPECT_TRUE(file.is_open()) << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

std::string DataFile(const std::string& name) {
  return std::string(MISC_DUMP_DATA_DIR) + "/" + name;
}

std::vector<std::string> FlagArgs(const Encoding& e) {
  std::vector<std::string> args;
  if (e.compactNumbers) args.push_back("--compact");
  if (e.chars16) args.push_back("--chars16");
  if (e.sizes64) args.push_back("--sizes64");
  return args;
}

std::vector<Encoding> AllEncodings() {
  std::vector<Encoding> all;
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits)
    all.push_back(internal::StoredEncodingFromBits(bits));
  return all;
}

// The start offset of each record of the log under `e`.
std::vector<std::uint64_t> RecordStarts(const Encoding& e) {
  std::vector<std::uint64_t> ends;
  EncodeRecords(kLogLayout, e, LogRecords(), &ends);
  return {0, ends[5], ends[11], ends[17]};
}

std::string ExpectedLogText(const Encoding& e) {
  const std::vector<std::uint64_t> at = RecordStarts(e);
  return "record 1 @0: seq=1 level=0 value=0.25 source=\"loader\" message=\"started\" "
         "stamp=1767225600000\n"
         "record 2 @" +
         std::to_string(at[1]) +
         ": seq=2 level=2 value=3.14159 source=\"net\" message=\"price \\u20AC 12, "
         "line\\nbreak\" stamp=1767225600125\n"
         "record 3 @" +
         std::to_string(at[2]) +
         ": seq=3 level=-1 value=-0.001 source=\"caf\\u00E9\" message=\"\" stamp=1767225601000\n"
         "record 4 @" +
         std::to_string(at[3]) +
         ": seq=4 level=1 value=1234.5 source=\"loader\" message=\"done \\\"ok\\\"\" "
         "stamp=1767225602500\n";
}

TEST(MiscDump, DecodesTheLogSampleOfEveryEncoding) {
  for (const Encoding& e : AllEncodings()) {
    SCOPED_TRACE(LogFileName(e));
    std::vector<std::string> args = FlagArgs(e);
    args.insert(args.end(), {"--repeat", DataFile(LogFileName(e)), kLogLayout});
    const DumpRun run = Dump(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, ExpectedLogText(e));
    EXPECT_EQ(run.err, "");
  }
}

TEST(MiscDump, JsonLinesForScripts) {
  const Encoding all{true, true, true};
  const std::vector<std::uint64_t> at = RecordStarts(all);
  const DumpRun run = Dump({"--json", "-r", "--compact", "--chars16", "--sizes64",
                            DataFile(LogFileName(all)), kLogLayout});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out,
            "{\"record\":1,\"offset\":0,\"fields\":{\"seq\":1,\"level\":0,\"value\":0.25,"
            "\"source\":\"loader\",\"message\":\"started\",\"stamp\":1767225600000}}\n"
            "{\"record\":2,\"offset\":" +
                std::to_string(at[1]) +
                ",\"fields\":{\"seq\":2,\"level\":2,\"value\":3.14159,\"source\":\"net\","
                "\"message\":\"price \\u20AC 12, line\\nbreak\",\"stamp\":1767225600125}}\n"
                "{\"record\":3,\"offset\":" +
                std::to_string(at[2]) +
                ",\"fields\":{\"seq\":3,\"level\":-1,\"value\":-0.001,\"source\":\"caf\\u00E9\","
                "\"message\":\"\",\"stamp\":1767225601000}}\n"
                "{\"record\":4,\"offset\":" +
                std::to_string(at[3]) +
                ",\"fields\":{\"seq\":4,\"level\":1,\"value\":1234.5,\"source\":\"loader\","
                "\"message\":\"done \\\"ok\\\"\",\"stamp\":1767225602500}}\n");
}

TEST(MiscDump, DecodesEveryFieldTypeOfTheAllTypesSamples) {
  const std::string expected =
      "record 1 @0: a=255 b=-128 c=\"A\" d=65535 e=-32768 f=\"\\u20AC\" g=65535 h=-32768 "
      "i=18446744073709551615 j=-9223372036854775808 k=1.5 l=0.25 m=7 "
      "n=\"tab\\there \\\"quoted\\\" \\\\ caf\\u00E9\" o=\"\\u0000\\u001F\\uFFFF\"\n";
  DumpRun run = Dump({DataFile("alltypes.bin"), kAllTypesLayout});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  run = Dump({"--compact", "--chars16", "--sizes64",
              DataFile("alltypes-compact-chars16-sizes64.bin"), kAllTypesLayout});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

// Every cut of every log sample: a cut at a record boundary is a shorter
// good file; any other cut prints the records before it and then names the
// record, field, type and offset where the data ran out, and exits 1. The
// cause is the reader's code and message, or, for a cut among a string's
// characters, its stored size and the bytes left, found before any
// character is read.
TEST(MiscDump, EveryTruncationIsReportedWhereItHappens) {
  const Layout layout = ParseLayout(kLogLayout);
  const std::size_t fields = layout.fields.size();
  TempDir dir;
  for (const Encoding& e : AllEncodings()) {
    std::vector<std::uint64_t> ends;
    const std::vector<std::uint8_t> full = EncodeRecords(kLogLayout, e, LogRecords(), &ends);
    const std::string text = ExpectedLogText(e);
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(LogFileName(e) + " cut to " + std::to_string(cut) + " bytes");
      const std::string path = dir.Write(
          "cut.bin",
          std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
      std::vector<std::string> args = FlagArgs(e);
      args.insert(args.end(), {"--repeat", path, kLogLayout});
      const DumpRun run = Dump(args);

      // The field the cut falls in: the first whose end lies past the cut.
      std::size_t field = 0;
      while (ends[field] <= cut) ++field;
      const std::size_t record = field / fields;
      // The records before the cut, line by line.
      std::string before;
      std::size_t from = 0;
      for (std::size_t r = 0; r < record; ++r) {
        const std::size_t newline = text.find('\n', from);
        before += text.substr(from, newline + 1 - from);
        from = newline + 1;
      }
      EXPECT_EQ(run.out, before);
      const std::uint64_t fieldStart = field == 0 ? 0 : ends[field - 1];
      if (cut == fieldStart && field % fields == 0) {
        EXPECT_EQ(run.code, kExitOk);
        EXPECT_EQ(run.err, "");
        continue;
      }
      const Field& f = layout.fields[field % fields];
      std::string cause = "code 2018: Unexpected end of binary log stream!";
      const std::uint64_t sizeBytes = e.sizes64 ? 8 : e.compactNumbers ? 2 : 4;
      if ((f.type == FieldType::kStr || f.type == FieldType::kWstr) &&
          cut >= fieldStart + sizeBytes) {
        const std::size_t unit = f.type == FieldType::kStr && !e.chars16 ? 1 : 2;
        const std::size_t length =
            std::get<std::wstring>(LogRecords()[record][field % fields]).size();
        cause = "code 0: stored size " + std::to_string(length) + " (characters of " +
                std::to_string(unit) + (unit == 1 ? " byte" : " bytes") + ") is larger than the " +
                std::to_string(cut - fieldStart - sizeBytes) +
                (cut - fieldStart - sizeBytes == 1 ? " byte left" : " bytes left");
      }
      EXPECT_EQ(run.code, kExitBadData);
      EXPECT_EQ(run.err, "misc-dump: " + path + ": code 0: record " + std::to_string(record + 1) +
                             ", field " + std::to_string(field % fields + 1) + " '" + f.name +
                             "' (" + TypeName(f.type) + ") at byte offset " +
                             std::to_string(fieldStart) + ": cannot decode\n  caused by " + cause +
                             "\n");
    }
  }
}

TEST(MiscDump, CommittedTruncatedSampleFailsInItsLastRecord) {
  const DumpRun run = Dump({"-r", DataFile("log-truncated.bin"), kLogLayout});
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
  EXPECT_NE(run.err.find("record 4, field 5 'message' (wstr) at byte offset "), std::string::npos)
      << run.err;
}

TEST(MiscDump, EmptyFiles) {
  TempDir dir;
  const std::string empty = dir.Write("empty.bin", {});
  DumpRun run = Dump({"--repeat", empty, "u32 str"});
  EXPECT_EQ(run.code, kExitOk) << "no records is a good repeated file";
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  run = Dump({empty, "u32 str"});
  EXPECT_EQ(run.code, kExitBadData) << "a single record must be there";
  EXPECT_EQ(run.err, "misc-dump: " + empty +
                         ": code 0: record 1, field 1 'f1' (u32) at byte offset 0: cannot "
                         "decode\n  caused by code 2018: Unexpected end of binary log stream!\n");
}

TEST(MiscDump, BytesAfterASingleRecordAreNoted) {
  TempDir dir;
  const std::string path = dir.Write("extra.bin", {1, 0, 0, 0, 9, 9, 9});
  const DumpRun run = Dump({path, "id:u32"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "record 1 @0: id=1\n");
  EXPECT_EQ(run.err, "misc-dump: note: " + path +
                         ": 3 bytes after byte offset 4 not decoded (--repeat decodes records "
                         "to the end)\n");
}

TEST(MiscDump, BadLayoutsAndCommandLinesExit2) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string log = DataFile("log.bin");
  const std::vector<Case> cases = {
      {{log, "u32 u33"},
       "misc-dump: bad layout: token 2 'u33' at column 5: unknown type 'u33' (known types: " +
           TypeList() + " bytes[N])\n"},
      {{log, "id:u32 id:str"},
       "misc-dump: bad layout: token 2 'id:str' at column 8: duplicate field name 'id'\n"},
      {{log, ""},
       "misc-dump: bad layout: the layout is empty (give at least one type, e.g. \"u32 str\")\n"},
      {{}, "misc-dump: expected a FILE and a LAYOUT, got 0 arguments (see misc-dump --help)\n"},
      {{log}, "misc-dump: expected a FILE and a LAYOUT, got 1 argument (see misc-dump --help)\n"},
      {{log, "u32", "extra"},
       "misc-dump: bad layout: token 2 'extra' at column 5: unknown type 'extra' (known types: " +
           TypeList() + " bytes[N])\n"},
      {{"--compat", log, "u32"}, "misc-dump: unknown option '--compat' (see misc-dump --help)\n"},
      {{"--max-string", "12x", log, "u32"},
       "misc-dump: --max-string takes a number of characters, not '12x' (see misc-dump --help)\n"},
      {{"--max-string=-1", log, "u32"},
       "misc-dump: --max-string takes a number of characters, not '-1' (see misc-dump --help)\n"},
      {{log, "u32", "--max-string"},
       "misc-dump: --max-string needs a number of characters (see misc-dump --help)\n"},
      {{"--encode", "-", log, "u32"},
       "misc-dump: --encode takes a file name, not '-' (./- is a file called '-') (see misc-dump "
       "--help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const DumpRun run = Dump(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(MiscDump, MissingAndUnreadableFilesExit3WithTheSystemsReason) {
  TempDir dir;
  const std::string missing = dir.Path() + "/missing.bin";
  DumpRun run = Dump({missing, "u32"});
  EXPECT_EQ(run.code, kExitFileError);
  EXPECT_EQ(run.out, "");
  const std::string prefix = "misc-dump: cannot open '" + missing + "': ";
  EXPECT_EQ(run.err.substr(0, prefix.size()), prefix);
  EXPECT_GT(run.err.size(), prefix.size() + 1) << "the reason follows: " << run.err;

  run = Dump({"--repeat", dir.Path(), "u32"});  // A folder is no file to read.
  EXPECT_EQ(run.code, kExitFileError);
  EXPECT_NE(run.err.find("'" + dir.Path() + "': "), std::string::npos) << run.err;
}

TEST(MiscDump, HelpShowsUsageTypesAndExamples) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const DumpRun run = Dump({flag});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, HelpText());
    EXPECT_EQ(run.err, "");
  }
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind("Usage: misc-dump [OPTIONS] FILE LAYOUT...\n", 0), 0U);
  EXPECT_NE(help.find(TypeList()), std::string::npos);
  for (const char* option :
       {"--compact", "--chars16", "--sizes64", "--repeat", "--json ", "--json-array", "JSON Lines",
        "--max-string", "--header", "--layout-file", "bytes[len]", "--version",
        "'-' reads standard input", "Examples:"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // Every exit status is explained, the output failure among them.
  for (const char* status :
       {"Exit status: 0 decoded", "1 the file does not hold", "2 bad command line",
        "3 the file cannot be opened", "4 the output cannot be"})
    EXPECT_NE(help.find(status), std::string::npos) << status;
}

TEST(MiscDump, VersionNamesTheProjectVersion) {
  const DumpRun run = Dump({"--version"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, std::string("misc-dump ") + MISC_DUMP_TEST_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

// The nested sample's records, as text, at the offsets of `bytes`' encoding.
std::string ExpectedNestedText(const Encoding& e) {
  // The offsets: the header, then each record's own widths.
  const std::uint64_t size = e.sizes64 ? 8 : e.compactNumbers ? 2 : 4;
  const std::uint64_t unit = e.chars16 ? 2 : 1;
  const std::uint64_t u32 = e.compactNumbers ? 2 : 4;
  const std::uint64_t reading = 8 + (e.compactNumbers ? 4 : 8) + 2;
  const std::uint64_t first = u32 + 2 + size + 7 * unit;
  const std::uint64_t second =
      first + u32 + size + 4 * unit + 2 + 2 * reading + 1 + 2 * size + 5 * unit;
  const std::uint64_t third = second + u32 + size + 5 * unit + 2 + 1;
  return "header @0: magic=20051 version=2 name=\"plant \\u00B5\"\n"
         "record 1 @" +
         std::to_string(first) +
         ": id=7 source=\"pump\" n=2 readings=[{at=1767225600000 value=0.5 flags=<01FF>}, "
         "{at=1767225600250 value=-2.25 flags=<007F>}] ntags=2 tags=[\"ok\", \"day\"]\n"
         "record 2 @" +
         std::to_string(second) +
         ": id=8 source=\"valve\" n=0 readings=[] ntags=0 tags=[]\n"
         "record 3 @" +
         std::to_string(third) +
         ": id=9 source=\"tank\" n=1 readings=[{at=1767225601000 value=1234.5 flags=<A55A>}] "
         "ntags=1 tags=[\"low \\\"level\\\"\"]\n";
}

// The examples of --help are real: each runs on the committed samples.
TEST(MiscDump, TheHelpExamplesWork) {
  const DumpRun plain = Dump({"--repeat", DataFile("log.bin"), kLogLayout});
  EXPECT_EQ(plain.code, kExitOk);
  const DumpRun json = Dump(
      {"--compact", "--chars16", "-r", "--json", DataFile("log-compact-chars16.bin"), kLogLayout});
  EXPECT_EQ(json.code, kExitOk);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 4);
  EXPECT_NE(HelpText().find(kLogLayout), std::string::npos) << "the help's layout is the samples'";
  const DumpRun nested =
      Dump({"-r", "--header", kNestedHeader, DataFile("nested.bin"),
            "id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n]",
            "ntags:u8 tags:str[ntags]"});
  EXPECT_EQ(nested.code, kExitOk);
  EXPECT_EQ(nested.out, ExpectedNestedText({false, false, false}));
  EXPECT_NE(HelpText().find(kNestedHeader), std::string::npos);
}

// Progress never reaches the output: a short run shows nothing on stderr even
// when progress is allowed, and --no-progress is accepted.
TEST(MiscDump, ProgressStaysOffTheOutput) {
  const DumpRun run = Dump({"--repeat", DataFile("log.bin"), kLogLayout}, true);
  EXPECT_EQ(run.out, ExpectedLogText({false, false, false}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Dump({"--no-progress", "--repeat", DataFile("log.bin"), kLogLayout}, true).code,
            kExitOk);
}

// A repeated record over a file of many records reads them all, with a
// constant-size buffer (the file input's chunk), whatever the file's size.
TEST(MiscDump, ManyRecordsAcrossChunks) {
  std::vector<std::vector<Value>> records;
  for (std::uint64_t i = 0; i < 20000; ++i) records.push_back({i, std::wstring(L"r")});
  const std::vector<std::uint8_t> bytes =
      EncodeRecords("n:u32 s:str", {false, false, false}, records);
  ASSERT_GT(bytes.size(), 2 * FileInput::kChunkSize);
  TempDir dir;
  const DumpRun run = Dump({"-r", dir.Write("many.bin", bytes), "n:u32 s:str"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 20000);
  EXPECT_NE(
      run.out.find("record 20000 @" + std::to_string(bytes.size() - 9) + ": n=19999 s=\"r\"\n"),
      std::string::npos);
}

// Many records, so that the output is several blocks.
std::vector<std::uint8_t> ManyRecords(std::uint64_t count) {
  std::vector<std::vector<Value>> records;
  for (std::uint64_t i = 0; i < count; ++i) records.push_back({i, std::wstring(L"record")});
  return EncodeRecords("n:u32 s:str", {false, false, false}, records);
}

// A failed write ends the run at once: no second write is tried, the reason
// is reported and the exit status is the output's own. A failure of the
// final flush alone counts as well.
TEST(MiscDump, FailedOutputEndsTheRunWithItsOwnStatus) {
  TempDir dir;
  const std::string many = dir.Write("many.bin", ManyRecords(20000));
  struct Case {
    const char* what;
    std::optional<int> failWrite;
    bool failFlush;
    int writes;  // Write calls seen, the failed one included.
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"first write", 1, false, 1, "No space left on device"},
      {"third write", 3, false, 3, "No space left on device"},
      {"final flush", std::nullopt, true, -1, "Broken pipe"},
  };
  for (const Case& c : cases) {
    for (const char* form : {"--repeat", "--json", "--json-array"}) {
      SCOPED_TRACE(std::string(c.what) + " " + form);
      StringSink out;
      out.failWrite = c.failWrite;
      out.failFlush = c.failFlush;
      std::ostringstream err;
      const int code = RunDump({"-r", form, many, "n:u32 s:str"}, out, err, nullptr, false);
      EXPECT_EQ(code, kExitOutputError);
      EXPECT_EQ(err.str(), "misc-dump: cannot write the output: " + c.reason + "\n");
      if (c.writes > 0) {
        EXPECT_EQ(out.writes, c.writes);
      }
    }
  }
  // Stopping at once means reading no further: from standard input, the
  // position after the run lies in its first chunks, not at the end.
  {
    oxFileInputStream in(many);
    StringSink out;
    out.failWrite = 1;
    std::ostringstream err;
    EXPECT_EQ(RunDump({"-r", "-", "n:u32 s:str"}, out, err, &in, false), kExitOutputError);
    const std::uint64_t position = in.GetPosition();
    const std::uint64_t size = in.GetFileSize().value_or(0);
    EXPECT_LT(position, size / 2) << "read " << position << " of " << size << " bytes";
  }
  // Help and version text are checked as well.
  StringSink out;
  out.failWrite = 1;
  std::ostringstream err;
  EXPECT_EQ(RunDump({"--help"}, out, err, nullptr, false), kExitOutputError);
  // A data error after the records: the records' failed write wins, since
  // what was decoded never arrived.
  StringSink cut;
  cut.failWrite = 1;
  std::ostringstream cutErr;
  EXPECT_EQ(RunDump({"-r", DataFile("log-truncated.bin"), kLogLayout}, cut, cutErr, nullptr, false),
            kExitOutputError);
  EXPECT_EQ(cutErr.str(), "misc-dump: cannot write the output: No space left on device\n");
}

// The real sink over a stream of the library: a stream that refuses writes
// fails the run as a full disk does, with the stream's reason (the system's
// for a file; the message for another stream).
TEST(MiscDump, StreamSinkReportsTheStreamsReason) {
  TempDir dir;
  oxFileOutputStream closed(dir.Path() + "/closed.txt");
  closed.Close();
  std::uint8_t small[4] = {};
  oxMemoryIOStream attached;
  attached.Attach(small, sizeof small);
  const struct {
    const char* what;
    oxBinOutputStream& stream;
    std::string reason;
  } cases[] = {
      {"closed file", closed, "the stream is closed"},
      {"attached memory", attached, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSink sink(c.stream, false);
    std::ostringstream err;
    const int code = RunDump({"-r", DataFile("log.bin"), kLogLayout}, sink, err, nullptr, false);
    EXPECT_EQ(code, kExitOutputError);
    const std::string prefix = "misc-dump: cannot write the output: ";
    EXPECT_EQ(err.str().rfind(prefix, 0), 0U) << err.str();
    EXPECT_GT(err.str().size(), prefix.size() + 1) << "a reason follows";
    if (!c.reason.empty()) {
      EXPECT_EQ(err.str(), prefix + c.reason + "\n");
    }
  }
}

// With CR LF asked for (Windows' standard output), every line end gets its
// CR, and nothing else changes.
TEST(MiscDump, StreamSinkEndsLinesInCrLfWhenAsked) {
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf);
    oxMemoryIOStream stream;
    StreamSink sink(stream, crlf);
    sink.Write("a\nb\r\n");
    sink.Write("\n");
    sink.Flush();
    const std::string text(reinterpret_cast<const char*>(stream.GetBuffer()),
                           static_cast<std::size_t>(stream.GetSize()));
    EXPECT_EQ(text, crlf ? "a\r\nb\r\r\n\r\n" : "a\nb\r\n\n");
  }
}

// "-" reads standard input; messages call it so.
TEST(MiscDump, DashReadsStandardInput) {
  TempDir dir;
  const std::string log = dir.Write("log.bin", ReadBytes(DataFile("log.bin")));
  const std::string cut = dir.Write("cut.bin", ReadBytes(DataFile("log-truncated.bin")));
  oxFileInputStream in(log);
  DumpRun run = Dump({"-r", "-", kLogLayout}, false, &in);
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, ExpectedLogText({false, false, false}));
  EXPECT_EQ(run.err, "");

  oxFileInputStream cutIn(cut);
  run = Dump({"-r", "-", kLogLayout}, false, &cutIn);
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(run.err.rfind("misc-dump: standard input: code 0: record 4, field 5 'message'", 0), 0U)
      << run.err;
  // No file to read again: the bytes around the failure are not shown.
  oxFileInputStream cutAgain(cut);
  run = Dump({"-r", "--show-bytes", "-", kLogLayout}, false, &cutAgain);
  EXPECT_NE(run.err.find("  (the bytes around offset 185 cannot be shown: standard input)\n"),
            std::string::npos)
      << run.err;

  // The way back reads its JSON from standard input too.
  run = Dump({"-r", "--json", log, kLogLayout});
  const std::string json =
      dir.Write("log.jsonl", std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
  oxFileInputStream jsonIn(json);
  run = Dump({"--encode", dir.Path() + "/again.bin", "-", kLogLayout}, false, &jsonIn);
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(dir.Path() + "/again.bin"), ReadBytes(log));
}

// The layout as one quoted argument or as one argument per field gives the
// same records; "--" lets a field list follow options.
TEST(MiscDump, LayoutMayBeSeveralArguments) {
  const std::string expected = ExpectedLogText({false, false, false});
  const std::vector<std::vector<std::string>> commands = {
      {"-r", DataFile("log.bin"), "seq:u32", "level:i16", "value:f64", "source:str", "message:wstr",
       "stamp:u64"},
      {"-r", DataFile("log.bin"), "seq:u32 level:i16", "value:f64 source:str",
       "message:wstr stamp:u64"},
      {"-r", "--", DataFile("log.bin"), "seq:u32", "level:i16", "value:f64", "source:str",
       "message:wstr", "stamp:u64"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[2]);
    const DumpRun run = Dump(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// --json-array writes one JSON document: the records in an array, closed
// also when the data fails, and an empty array for no records; it wins over
// --json.
TEST(MiscDump, JsonArrayIsOneDocument) {
  const DumpRun lines = Dump({"-r", "--json", DataFile("log.bin"), kLogLayout});
  ASSERT_EQ(lines.code, kExitOk);
  // The objects are those of --json, joined by ",\n" inside "[\n" and "\n]\n".
  std::string array = "[\n";
  std::istringstream objects(lines.out);
  std::string object;
  for (bool first = true; std::getline(objects, object); first = false) {
    array += (first ? "" : ",\n") + object;
  }
  array += "\n]\n";
  DumpRun run = Dump({"-r", "--json-array", DataFile("log.bin"), kLogLayout});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, array);
  EXPECT_EQ(Count(run.out, "{\"record\":"), 4U);
  // With --json as well, in either order, the array wins.
  EXPECT_EQ(Dump({"-r", "--json", "--json-array", DataFile("log.bin"), kLogLayout}).out, array);
  EXPECT_EQ(Dump({"-r", "--json-array", "--json", DataFile("log.bin"), kLogLayout}).out, array);

  TempDir dir;
  run = Dump({"-r", "--json-array", dir.Write("empty.bin", {}), kLogLayout});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "[\n]\n");

  run = Dump({"-r", "--json-array", DataFile("log-truncated.bin"), kLogLayout});
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(run.out.substr(0, 2), "[\n");
  EXPECT_EQ(run.out.substr(run.out.size() - 3), "\n]\n") << "closed after the failure";
  EXPECT_EQ(Count(run.out, "{\"record\":"), 3U);

  run = Dump({"-r", "--json-array", dir.Path() + "/missing.bin", kLogLayout});
  EXPECT_EQ(run.code, kExitFileError);
  EXPECT_EQ(run.out, "") << "no document for an input that never opened";
}

// A stored string size larger than the bytes left fails at once, naming the
// size and the bytes left, whatever the field's character width; from an
// input of unknown length the bound of --max-string applies (see the
// decoder's tests).
TEST(MiscDump, HugeStoredSizeFailsAtOnce) {
  TempDir dir;
  struct Case {
    std::vector<std::string> flags;
    std::string layout;
    std::vector<std::uint8_t> bytes;
    std::string cause;
  };
  std::vector<std::uint8_t> sizeMax = {0xFF, 0xFF, 0xFF, 0xFF};
  sizeMax.resize(100, 'x');
  std::vector<std::uint8_t> size64 = {0, 0, 0, 0, 1, 0, 0, 0};  // 2^32 characters.
  size64.resize(64, 'y');
  const std::vector<Case> cases = {
      {{},
       "id:u8 name:str",
       [&] {
         std::vector<std::uint8_t> b = {7};
         b.insert(b.end(), sizeMax.begin(), sizeMax.end());
         return b;
       }(),
       "record 1, field 2 'name' (str) at byte offset 1: cannot decode\n  caused by code 0: "
       "stored size 4294967295 (characters of 1 byte) is larger than the 96 bytes left"},
      {{},
       "text:wstr",
       sizeMax,
       "record 1, field 1 'text' (wstr) at byte offset 0: cannot decode\n  caused by code 0: "
       "stored size 4294967295 (characters of 2 bytes) is larger than the 96 bytes left"},
      {{"--sizes64", "--chars16"},
       "s:str",
       size64,
       "record 1, field 1 's' (str) at byte offset 0: cannot decode\n  caused by code 0: "
       "stored size 4294967296 (characters of 2 bytes) is larger than the 56 bytes left"},
      // One character more than the bytes hold is refused too; the exact fit
      // is the case every sample shows.
      {{},
       "s:wstr",
       {3, 0, 0, 0, 'a', 0, 'b', 0, 'c'},
       "record 1, field 1 's' (wstr) at byte offset 0: cannot decode\n  caused by code 0: "
       "stored size 3 (characters of 2 bytes) is larger than the 5 bytes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::string path = dir.Write("huge.bin", c.bytes);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-r", path, c.layout});
    const DumpRun run = Dump(args);
    EXPECT_EQ(run.code, kExitBadData);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "misc-dump: " + path + ": code 0: " + c.cause + "\n");
  }
}

// File names outside ASCII (outside the ANSI code page on Windows) open, and
// messages give them back as written.
TEST(MiscDump, FileNamesOutsideAsciiOpenAndShowAsGiven) {
  TempDir dir;
  const std::vector<std::string> names = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin",  // 日本語
                                          "caf\xC3\xA9 \xE2\x82\xAC.bin"};             // café €
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string log = dir.Write(name, ReadBytes(DataFile("log.bin")));
    DumpRun run = Dump({"-r", log, kLogLayout});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, ExpectedLogText({false, false, false}));

    const std::string cut = dir.Write("cut " + name, ReadBytes(DataFile("log-truncated.bin")));
    run = Dump({"-r", cut, kLogLayout});
    EXPECT_EQ(run.code, kExitBadData);
    EXPECT_EQ(run.err.rfind("misc-dump: " + cut + ": code 0: record 4", 0), 0U) << run.err;

    const std::string missing = dir.Path() + "/no " + name;
    run = Dump({missing, kLogLayout});
    EXPECT_EQ(run.code, kExitFileError);
    EXPECT_EQ(run.err.rfind("misc-dump: cannot open '" + missing + "': ", 0), 0U) << run.err;
  }
}

// Floating-point fields print as the shortest text that reads back, plain
// for everyday magnitudes, the same in text and JSON.
TEST(MiscDump, DoublesPrintShortestAndTheSameInTextAndJson) {
  std::vector<std::vector<Value>> records = {{100000.0, 1e-7F}, {0.1, 123456.0F}};
  TempDir dir;
  const std::string path =
      dir.Write("reals.bin", EncodeRecords("d:f64 f:f32", {false, false, false}, records));
  DumpRun run = Dump({"-r", path, "d:f64 f:f32"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "record 1 @0: d=100000 f=1e-07\nrecord 2 @12: d=0.1 f=123456\n");
  run = Dump({"-r", "--json", path, "d:f64 f:f32"});
  EXPECT_EQ(run.out,
            "{\"record\":1,\"offset\":0,\"fields\":{\"d\":100000,\"f\":1e-07}}\n"
            "{\"record\":2,\"offset\":12,\"fields\":{\"d\":0.1,\"f\":123456}}\n");
}

TEST(MiscDump, NestedRecordsWithAHeaderInEveryEncoding) {
  TempDir dir;
  for (const Encoding& e : AllEncodings()) {
    SCOPED_TRACE(LogFileName(e));
    const std::string path = dir.Write("nested.bin", WriteNestedLog(e));
    std::vector<std::string> args = FlagArgs(e);
    args.insert(args.end(), {"-r", "--header", kNestedHeader, path, kNestedLayout});
    const DumpRun run = Dump(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, ExpectedNestedText(e));
    EXPECT_EQ(run.err, "");
  }
  const DumpRun json =
      Dump({"--json", "-r", "--header", kNestedHeader, DataFile("nested.bin"), kNestedLayout});
  EXPECT_EQ(json.code, kExitOk);
  EXPECT_EQ(json.out,
            "{\"header\":true,\"offset\":0,\"fields\":{\"magic\":20051,\"version\":2,"
            "\"name\":\"plant \\u00B5\"}}\n"
            "{\"record\":1,\"offset\":17,\"fields\":{\"id\":7,\"source\":\"pump\",\"n\":2,"
            "\"readings\":[{\"at\":1767225600000,\"value\":0.5,\"flags\":\"01FF\"},"
            "{\"at\":1767225600250,\"value\":-2.25,\"flags\":\"007F\"}],\"ntags\":2,"
            "\"tags\":[\"ok\",\"day\"]}}\n"
            "{\"record\":2,\"offset\":81,\"fields\":{\"id\":8,\"source\":\"valve\",\"n\":0,"
            "\"readings\":[],\"ntags\":0,\"tags\":[]}}\n"
            "{\"record\":3,\"offset\":97,\"fields\":{\"id\":9,\"source\":\"tank\",\"n\":1,"
            "\"readings\":[{\"at\":1767225601000,\"value\":1234.5,\"flags\":\"A55A\"}],"
            "\"ntags\":1,\"tags\":[\"low \\\"level\\\"\"]}}\n");
}

TEST(MiscDump, LayoutFromAFile) {
  TempDir dir;
  const std::string text =
      "# the nested sample\n"
      "id:u32 source:str\n"
      "n:u16 readings:{\n"
      "  at:u64 value:f64 flags:bytes[2]   # one reading\n"
      "}[n]\n"
      "ntags:u8 tags:str[ntags]\n";
  const std::string layoutFile =
      dir.Write("layout \xE2\x82\xAC.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  DumpRun run =
      Dump({"-r", "--header", kNestedHeader, "--layout-file", layoutFile, DataFile("nested.bin")});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, ExpectedNestedText({false, false, false}));

  const std::string bad = dir.Write("bad.txt", {'a', ':', 'u', '8', '\n', 'b', ':', 'q'});
  run = Dump({"--layout-file", bad, DataFile("nested.bin")});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "misc-dump: bad layout in " + bad +
                         ": token 2 'b:q' at line 2, column 1: unknown type 'q' (known types: " +
                         TypeList() + " bytes[N])\n");
  run = Dump({"--layout-file", dir.Path() + "/none.txt", DataFile("nested.bin")});
  EXPECT_EQ(run.code, kExitFileError);
  run = Dump({"--layout-file", bad, DataFile("nested.bin"), "u8"});
  EXPECT_EQ(run.code, kExitUsage);
}

// A count from the file is checked against the bytes left before any item
// is read or set aside, naming the count, its field and the bytes left; a
// fault inside an array names the item's path.
TEST(MiscDump, CountsFromTheFileAreCheckedAtOnce) {
  TempDir dir;
  struct Case {
    std::string layout;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"n:u32 items:f64[n]",
       {0x00, 0xCA, 0x9A, 0x3B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "record 1, field 2 'items' (f64[n]) at byte offset 4: cannot decode\n  caused by code 0: "
       "count 1000000000 from field 'n' of items of at least 8 bytes is more than the 12 bytes "
       "left can hold"},
      {"n:i8 items:u8[n]",
       {0xFF, 1},
       "record 1, field 2 'items' (u8[n]) at byte offset 1: cannot decode\n  caused by code 0: "
       "count -1 from field 'n' is negative"},
      {"len:u16 blob:bytes[len]",
       {0xFF, 0xFF, 1, 2},
       "record 1, field 2 'blob' (bytes[len]) at byte offset 2: cannot decode\n  caused by code "
       "0: count 65535 from field 'len' of bytes is more than the 2 bytes left can hold"},
      {"len:u16 blob:bytes[len]",
       {2, 0, 1},
       "record 1, field 2 'blob' (bytes[len]) at byte offset 2: cannot decode\n  caused by code "
       "0: count 2 from field 'len' of bytes is more than the 1 byte left can hold"},
      {"v:u32[4]",
       {1, 0, 0, 0, 2, 0, 0, 0},
       "record 1, field 1 'v' (u32[4]) at byte offset 0: cannot decode\n  caused by code 0: "
       "count 4 of items of at least 4 bytes is more than the 8 bytes left can hold"},
      {"n:u8 p:{x:u16 y:u16 s:str}[n]",
       {2, 1, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4, 0, 9, 0, 0, 0},
       "record 1, field 2 'p[1].s' (str) at byte offset 13: cannot decode\n  caused by code 0: "
       "stored size 9 (characters of 1 byte) is larger than the 0 bytes left"},
      {"n:u8 p:{s:str x:u16}[n]",
       {2, 1, 0, 0, 0, 'a', 7, 0, 0, 0, 0, 0, 8},
       "record 1, field 2 'p[1].x' (u16) at byte offset 12: cannot decode\n  caused by code "
       "2018: Unexpected end of binary log stream!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string path = dir.Write("counted.bin", c.bytes);
    const DumpRun run = Dump({path, c.layout});
    EXPECT_EQ(run.code, kExitBadData);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "misc-dump: " + path + ": code 0: " + c.message + "\n");
  }
}

// A user's look at record 1,000,000 of a large file: fixed-size records are
// reached by a seek, others by decoding; --offset starts anywhere, --count
// stops early, and both number the records as in the file.
TEST(MiscDump, RangesOfRecords) {
  TempDir dir;
  std::vector<std::vector<Value>> records;
  for (std::uint64_t i = 0; i < 2000; ++i) records.push_back({i, static_cast<double>(i) / 4});
  const std::string fixed =
      dir.Write("fixed.bin", EncodeRecords("i:u32 v:f64", {false, false, false}, records));
  DumpRun run = Dump({"--skip", "1997", "--count", "2", fixed, "i:u32 v:f64"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "record 1998 @23964: i=1997 v=499.25\nrecord 1999 @23976: i=1998 v=499.5\n");
  EXPECT_EQ(run.err, "");
  run = Dump({"--skip", "1999", fixed, "i:u32 v:f64"});
  EXPECT_EQ(run.out, "record 2000 @23988: i=1999 v=499.75\n") << "--skip repeats to the end";
  run = Dump({"--skip", "5000", fixed, "i:u32 v:f64"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "") << "past the last record: nothing";
  run = Dump({"--offset", "24", "--count", "1", "--json", fixed, "i:u32 v:f64"});
  EXPECT_EQ(run.out, "{\"record\":1,\"offset\":24,\"fields\":{\"i\":2,\"v\":0.5}}\n");
  run = Dump({"--offset", "24001", fixed, "u8"});
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(run.err, "misc-dump: " + fixed +
                         ": --offset 24001 is past the end of the input (24000 bytes)\n");

  // Records of varying size are decoded to be passed over; with a header
  // the records start after it, and --offset counts from the file's start.
  const std::string nested = DataFile("nested.bin");
  run = Dump({"--header", kNestedHeader, "--skip", "1", "--count", "1", nested, kNestedLayout});
  EXPECT_EQ(run.out,
            "header @0: magic=20051 version=2 name=\"plant \\u00B5\"\n"
            "record 2 @81: id=8 source=\"valve\" n=0 readings=[] ntags=0 tags=[]\n");
  run = Dump({"--offset", "81", "--skip", "1", nested, kNestedLayout});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out.rfind("record 2 @97: id=9 ", 0), 0U) << run.out;
  EXPECT_EQ(Dump({"--skip", "x", nested, "u8"}).code, kExitUsage);
  EXPECT_EQ(Dump({"--count"}).code, kExitUsage);
}

// The nested sample as a user meets it: a program writes it, misc-dump shows
// it, encodes it back to the same bytes, and shows the bytes around a
// corruption planted in a count.
TEST(MiscDump, NestedFileDumpedEncodedBackAndShownAroundACorruption) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = WriteNestedLog({false, false, false});
  const std::string path = dir.Write("plant \xE2\x84\x96 1.bin", bytes);  // №
  DumpRun run = Dump({"-r", "--json", "--header", kNestedHeader, path, kNestedLayout});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  const std::string json =
      dir.Write("plant.jsonl", std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
  const std::string again = dir.Path() + "/again \xE6\x97\xA5.bin";
  run = Dump({"--encode", again, "--header", kNestedHeader, json, kNestedLayout});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(again), bytes);

  // Record 3's count of readings (at offset 97 + 4 + 8, its u16) made huge.
  bytes[109] = 0xFF;
  bytes[110] = 0x7F;
  const std::string bad = dir.Write("plant bad.bin", bytes);
  run = Dump({"-r", "--show-bytes", "--header", kNestedHeader, bad, kNestedLayout});
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << "the header and two records";
  EXPECT_EQ(
      run.err,
      "misc-dump: " + bad +
          ": code 0: record 3, field 4 'readings' ({...}[n]) at byte offset 111: cannot "
          "decode\n  caused by code 0: count 32767 from field 'n' of items of at least 18 "
          "bytes is more than the 34 bytes left can hold\n"
          "  the bytes around offset 111:\n"
          "    00000040  C0 00 7F 02 02 00 00 00  6F 6B 03 00 00 00 64 61  |........ok....da|\n"
          "    00000050  79 08 00 00 00 05 00 00  00 76 61 6C 76 65 00 00  |y........valve..|\n"
          "    00000060  00 09 00 00 00 04 00 00  00 74 61 6E 6B FF 7F E8  |.........tank...|\n"
          "                                                            ^^ offset 111\n"
          "    00000070  AB DA 76 9B 01 00 00 00  00 00 00 00 4A 93 40 A5  |..v.........J.@.|\n"
          "    00000080  5A 01 0B 00 00 00 6C 6F  77 20 22 6C 65 76 65 6C  |Z.....low \"level|\n"
          "    00000090  22                                                |\"|\n");
  // Without the request (and not on a terminal) the message alone.
  run = Dump({"-r", "--header", kNestedHeader, bad, kNestedLayout});
  EXPECT_EQ(run.err.find("the bytes around"), std::string::npos);
  run = Dump({"-r", "--no-show-bytes", "--header", kNestedHeader, bad, kNestedLayout}, false,
             nullptr);
  EXPECT_EQ(run.err.find("the bytes around"), std::string::npos);
}

}  // namespace
}  // namespace misc::dump
