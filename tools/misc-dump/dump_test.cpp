// End-to-end tests of misc-dump's main logic, in-process: command lines as a
// user gives them, on the sample files and on files made here, checking the
// whole output and the exit code.

#include "tools/misc-dump/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/misc-dump/samples.h"

namespace misc::dump {
namespace {

namespace fs = std::filesystem;

struct DumpRun {
  int code;
  std::string out;
  std::string err;
};

DumpRun Dump(const std::vector<std::string>& args, bool progress = false) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunDump(args, out, err, progress);
  return {code, out.str(), err.str()};
}

std::string DataFile(const std::string& name) {
  return std::string(MISC_DUMP_DATA_DIR) + "/" + name;
}

std::vector<std::string> FlagArgs(const Encoding& e) {
  std::vector<std::string> args;
  if (e.compact) args.push_back("--compact");
  if (e.chars16) args.push_back("--chars16");
  if (e.sizes64) args.push_back("--sizes64");
  return args;
}

std::vector<Encoding> AllEncodings() {
  std::vector<Encoding> all;
  for (int bits = 0; bits < 8; ++bits)
    all.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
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

// A file in a fresh temporary folder, removed with it.
class TempDir {
 public:
  TempDir() {
    mDir = fs::temp_directory_path() / ("misc_dump_test_" + std::to_string(++sCount));
    fs::create_directories(mDir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = (mDir / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  std::string Path() const { return mDir.string(); }

 private:
  static inline int sCount = 0;
  fs::path mDir;
};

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
// record, field, type and offset where the data ran out, with the reader's
// code and message as the cause, and exits 1.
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
      EXPECT_EQ(run.code, kExitBadData);
      EXPECT_EQ(run.err, "misc-dump: " + path + ": code 0: record " + std::to_string(record + 1) +
                             ", field " + std::to_string(field % fields + 1) + " '" + f.name +
                             "' (" + TypeName(f.type) + ") at byte offset " +
                             std::to_string(fieldStart) +
                             ": cannot decode\n  caused by code 2018: Unexpected end of binary "
                             "log stream!\n");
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
           TypeList() + ")\n"},
      {{log, "id:u32 id:str"},
       "misc-dump: bad layout: token 2 'id:str' at column 8: duplicate field name 'id'\n"},
      {{log, ""},
       "misc-dump: bad layout: the layout is empty (give at least one type, e.g. \"u32 str\")\n"},
      {{}, "misc-dump: expected a FILE and a LAYOUT, got 0 arguments (see misc-dump --help)\n"},
      {{log}, "misc-dump: expected a FILE and a LAYOUT, got 1 argument (see misc-dump --help)\n"},
      {{log, "u32", "extra"},
       "misc-dump: expected a FILE and a LAYOUT, got 3 arguments (see misc-dump --help)\n"},
      {{"--compat", log, "u32"}, "misc-dump: unknown option '--compat' (see misc-dump --help)\n"},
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
  EXPECT_EQ(help.rfind("Usage: misc-dump [OPTIONS] FILE LAYOUT\n", 0), 0U);
  EXPECT_NE(help.find(TypeList()), std::string::npos);
  for (const char* option :
       {"--compact", "--chars16", "--sizes64", "--repeat", "--json", "Examples:"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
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

}  // namespace
}  // namespace misc::dump
