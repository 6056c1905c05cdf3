// misc-dump's way back, through the tool's own command line in-process: the
// JSON it writes is encoded into the same bytes, and bad JSON is refused
// naming its line and field, leaving no output behind.

#include "tools/misc-dump/encode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/misc-dump/dump.h"
#include "tools/misc-dump/samples.h"
#include "tools/misc-dump/temp_dir_test.h"

namespace misc::dump {
namespace {

using test::TempDir;

// Collects what a run writes to its output, so that a test can compare the whole text once RunDump
// has returned. Each Write appends at once and nothing is held back, which is why Flush has no
// work.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Flush() override {}
  std::string text;
};

// What one run left behind: its exit code and the full text of both streams. A failed run is
// returned like a good one, so the test decides which outcome it wants.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool once with `args`, which start at the first option and carry no program name. Both
// streams are fresh for each call, so text of an earlier run cannot slip into a later comparison.
ToolRun Dump(const std::vector<std::string>& args) {
  StringSink out;
  std::ostringstream err;
  const int code = RunDump(args, out, err, nullptr, false);
  return {code, out.text, err.str()};
}

// Keeps the byte values where char is signed: the conversion to uint8_t wraps modulo 256, so a
// char of -61 becomes 0xC3. The string's length is used, so zero bytes are kept too.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A file that cannot be opened gives an empty vector, the same as an empty file. Where that
// difference matters, a test has to check Exists or the exit code as well.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // Through the path object, so that the name reaches Windows wide.
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  // The streambuf iterators hand out raw bytes; formatted extraction would skip those that look
  // like white space, such as 0x0A or 0x20.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::u8path(path));
}

// The options that select `e` on the command line, one for each property that is set and none for
// the plain encoding. A round trip has to pass the same ones both ways, or the bytes would be read
// under another encoding than they were written in.
std::vector<std::string> Flags(const Encoding& e) {
  std::vector<std::string> flags;
  if (e.compactNumbers) flags.push_back("--compact");
  if (e.chars16) flags.push_back("--chars16");
  if (e.sizes64) flags.push_back("--sizes64");
  return flags;
}

// One input of the round trip: stored bytes with the layouts and the encoding needed to read them.
// `name` only labels a failure.
struct Case {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string layout;
  std::string header;  // Empty for none.
  Encoding encoding;
};

// Every sample, and the nested log in every encoding.
std::vector<Case> RoundTripCases() {
  std::vector<Case> cases;
  for (const Sample& sample : MakeSamples()) {
    // The round trip asserts that the first decode ends with kExitOk, so these two samples are
    // kept out of it.
    if (sample.fileName == "log-truncated.bin" || sample.fileName == "nested-bad-count.bin")
      continue;
    cases.push_back({sample.fileName, sample.bytes, sample.layout, sample.header, sample.encoding});
  }
  // The bits run through every number below the count, so an encoding added there is covered here
  // with no change.
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    const Encoding e = internal::StoredEncodingFromBits(bits);
    cases.push_back(
        {"nested " + LogFileName(e), WriteNestedLog(e), kNestedLayout, kNestedHeader, e});
  }
  return cases;
}

// decode, encode, decode: the same bytes and the same JSON, in every JSON form
// (the samples hold no lone surrogate, which I-JSON would replace).
TEST(Encode, RoundTripsAreExactInEveryEncoding) {
  TempDir dir;
  for (const Case& c : RoundTripCases()) {
    // The folder outlives the loops, so each pass writes over the files of the one before. From
    // the second pass on, the encoder therefore also replaces an output that exists.
    for (const char* form : {"--json", "--json-array", "--i-json"}) {
      SCOPED_TRACE(c.name + " " + form);
      const std::string binary = dir.Write("in.bin", c.bytes);
      std::vector<std::string> args = Flags(c.encoding);
      // Makes the decoder go on to the end of the input instead of stopping after one record.
      args.push_back("-r");
      if (!c.header.empty()) args.insert(args.end(), {"--header", c.header});
      // Both commands grow from the same `args`, so the encoding, the header layout and -r cannot
      // differ between the two directions.
      std::vector<std::string> decode = args;
      decode.insert(decode.end(), {form, binary, c.layout});
      const ToolRun json = Dump(decode);
      ASSERT_EQ(json.code, kExitOk) << json.err;
      const std::string jsonFile = dir.Write("in.json", Bytes(json.out));
      // A space and a two-byte UTF-8 character test the output's name too. The dot ends the \xA9
      // escape: a letter from a to f in its place would be taken as one more hex digit.
      const std::string output = dir.Path() + "/out \xC3\xA9.bin";
      std::vector<std::string> encode = args;
      encode.insert(encode.end(), {"--encode", output, jsonFile, c.layout});
      const ToolRun encoded = Dump(encode);
      ASSERT_EQ(encoded.code, kExitOk) << encoded.err;
      EXPECT_EQ(encoded.out, "");
      EXPECT_EQ(ReadFile(output), c.bytes);
      EXPECT_FALSE(Exists(output + ".partial"));
      // The arguments end in form, binary, layout, so the input is the last but one. With {"-r",
      // "--json", binary, layout} that is index 2. Changing the order of the insert above would
      // put the name in the wrong place.
      decode[decode.size() - 2] = output;
      EXPECT_EQ(Dump(decode).out, json.out);
    }
  }
}

// Each fault names its line and field and leaves no output file, and a file
// already there under that name as it was.
TEST(Encode, BadInputIsRefusedWhereItIsAndNothingIsWritten) {
  TempDir dir;
  const std::string good =
      "{\"record\":1,\"offset\":0,\"fields\":{\"n\":2,\"p\":[{\"x\":1,\"t\":\"a\"},{\"x\":2,"
      "\"t\":\"b\"}],\"b\":\"0aFF\"}}\n";
  const std::string layout = "n:u8 p:{x:i16 t:str}[n] b:bytes[2]";
  struct Bad {
    std::string line2;
    std::vector<std::string> flags;
    std::string message;
  };
  const std::vector<Bad> cases = {
      {"{\"fields\":{\"n\":2,\"p\":[{\"x\":1,\"t\":\"a\"}],\"b\":\"0000\"}}",
       {},
       "line 2, field 'p': has 1 item, but its count (field 'n') is 2"},
      {"{\"fields\":{\"n\":256,\"p\":[],\"b\":\"0000\"}}",
       {},
       "line 2, field 'n': value 256 is out of range for u8"},
      {"{\"fields\":{\"n\":-1,\"p\":[],\"b\":\"0000\"}}",
       {},
       "line 2, field 'n': value -1 is out of range for u8"},
      {"{\"fields\":{\"n\":1.5,\"p\":[],\"b\":\"0000\"}}",
       {},
       "line 2, field 'n': expected an integer for u8"},
      {"{\"fields\":{\"n\":1,\"p\":[{\"x\":\"1\",\"t\":7}],\"b\":\"0000\"}}",
       {},
       "line 2, field 'p[0].t': expected a string for str, got a number"},
      {"{\"fields\":{\"n\":1,\"p\":[{\"x\":40000,\"t\":\"\"}],\"b\":\"0000\"}}",
       {},
       "line 2, field 'p[0].x': value 40000 is out of range for i16"},
      {"{\"fields\":{\"n\":1,\"p\":[{\"x\":1,\"t\":\"\\u20AC\"}],\"b\":\"0000\"}}",
       {},
       "line 2, field 'p[0].t': a character above \\u00FF, which a str of 1-byte characters "
       "cannot hold (see --chars16)"},
      {"{\"fields\":{\"n\":0,\"p\":[],\"b\":\"00\"}}",
       {},
       "line 2, field 'b': has 1 byte, but its count in the layout is 2"},
      {"{\"fields\":{\"n\":0,\"p\":[],\"b\":\"0g00\"}}",
       {},
       "line 2, field 'b': not a hex digit in raw bytes"},
      {"{\"fields\":{\"n\":0,\"p\":[]}}", {}, "line 2, field 'b': missing (the layout has it)"},
      {"{\"fields\":{\"n\":0,\"p\":[],\"b\":\"0000\",\"z\":1}}",
       {},
       "line 2, field 'z': no such field in the layout"},
      {"{\"fields\":{\"n\":0,\"n\":0,\"p\":[],\"b\":\"0000\"}}",
       {},
       "line 2, field 'n': given twice"},
      {"{\"fields\":{\"n\":0,\"p\":[],\"b\":\"0000\"}",
       {},
       "line 3: expected ',' or '}' in an object"},
      {"{\"fields\":{\"n\":0,\"p\":[],\"b\":\"0000\"}} x", {}, "line 2: unexpected character 'x'"},
      {"{\"offset\":3}", {}, "line 2: a record without \"fields\""},
      {"[1]", {}, "line 2: expected a record object, got an array"},
  };
  // One name serves all cases and nothing has been written there yet, so a file found after any of
  // them was left by a failed run.
  const std::string output = dir.Path() + "/out.bin";
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.line2);
    const std::string input = dir.Write("bad.json", Bytes(good + c.line2 + "\n"));
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"--encode", output, input, layout});
    const ToolRun run = Dump(args);
    EXPECT_EQ(run.code, kExitBadData);
    // The whole error text is compared, so an extra line would fail the test as much as a wrong
    // one.
    EXPECT_EQ(run.err, "misc-dump: " + input + ": " + c.message +
                           "\nmisc-dump: nothing written to " + output + "\n");
    EXPECT_FALSE(Exists(output));
    EXPECT_FALSE(Exists(output + ".partial"));
  }
  // The writer's own refusal, for a width only the encoding decides.
  const std::string wide = dir.Write("wide.json", Bytes("{\"fields\":{\"v\":70000}}\n"));
  // From here on the output exists, so a failed run can be seen to keep its three bytes.
  dir.Write("out.bin", {1, 2, 3});
  ToolRun run = Dump({"--compact", "--encode", output, wide, "v:u32"});
  EXPECT_EQ(run.code, kExitBadData);
  // Only the start is compared, since the reason after the colon is worded by the library's
  // writer.
  EXPECT_NE(run.err.find("line 1, field 'v': cannot be stored as u32 in this encoding: "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{1, 2, 3})) << "left as it was";
  // The same 70000 is within u32 and is stored once --compact is gone, so the refusal above came
  // from the encoding and not from the range check of the type.
  EXPECT_EQ(Dump({"--encode", output, wide, "v:u32"}).code, kExitOk);
  // 70000 is 0x00011170, stored with the low byte first.
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{0x70, 0x11, 1, 0}));
}

// With compact numbers a stored -0 reads as 0 and a tiny negative binary32
// as -0: a -0 in the JSON is stored as the latter, so it comes back as -0.
TEST(Encode, CompactNegativeZeroComesBackAsWritten) {
  TempDir dir;
  // The sign has to survive although -0 is written like an integer: a value passed through an
  // integer type would come out as plain 0. The second record shows that an ordinary 0 does not
  // gain a sign.
  const std::string json =
      dir.Write("z.json", Bytes("{\"fields\":{\"d\":-0}}\n{\"fields\":{\"d\":0}}\n"));
  const std::string output = dir.Path() + "/z.bin";
  ASSERT_EQ(Dump({"--compact", "--encode", output, json, "d:f64"}).code, kExitOk);
  const ToolRun run = Dump({"--compact", "-r", output, "d:f64"});
  // The second record starts at offset 4 because a compact f64 takes four bytes; without
  // --compact, below, it starts at 8.
  EXPECT_EQ(run.out, "record 1 @0: d=-0\nrecord 2 @4: d=0\n");
  ASSERT_EQ(Dump({"--encode", output, json, "d:f64"}).code, kExitOk);
  EXPECT_EQ(Dump({"-r", output, "d:f64"}).out, "record 1 @0: d=-0\nrecord 2 @8: d=0\n");
}

// A not-a-number prints as "nan" whatever its sign and payload, so it is
// stored back as the default quiet one, with or without compact numbers.
TEST(Encode, NotANumberComesBackAsTheDefaultQuietOne) {
  TempDir dir;
  // The 16 bytes are one f64, 0xFFF8000000000001, and two f32 of 0xFFC00001: all negative and with
  // a payload of 1, so both sign and payload have something to lose.
  const std::string input = dir.Write(
      "nan.bin", {0x01, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0x01, 0x00, 0xC0, 0xFF, 0x01, 0x00, 0xC0, 0xFF});
  const ToolRun json = Dump({input, "d:f64 f:f32 c:f32"});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  EXPECT_EQ(json.out, "record 1 @0: d=nan f=nan c=nan\n");
  const std::string jsonFile =
      dir.Write("nan.json", Bytes(Dump({"--json", input, "d:f64 f:f32 c:f32"}).out));
  const std::string output = dir.Path() + "/back.bin";
  ASSERT_EQ(Dump({"--encode", output, jsonFile, "d:f64 f:f32 c:f32"}).code, kExitOk);
  // Sign and payload are gone: 0x7FF8000000000000, then 0x7FC00000 twice.
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 0, 0, 0xC0,
                                                         0x7F, 0, 0, 0xC0, 0x7F}));
  // Here the f64 is held in the four bytes of a binary32, so the result must be the quiet value of
  // that width.
  const std::string compact = dir.Write("nan-compact.bin", {0x01, 0x00, 0xC0, 0xFF});
  const std::string compactJson =
      dir.Write("nan-compact.json", Bytes(Dump({"--compact", "--json", compact, "d:f64"}).out));
  ASSERT_EQ(Dump({"--compact", "--encode", output, compactJson, "d:f64"}).code, kExitOk);
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{0, 0, 0xC0, 0x7F}));
}

// The output may be the input itself: it is read whole before it is replaced.
TEST(Encode, OutputOverItsOwnInput) {
  TempDir dir;
  const std::string path = dir.Write("same", Bytes("{\"fields\":{\"a\":\"x\",\"b\":[1,2]}}\n"));
  const ToolRun run = Dump({"--encode", path, path, "a:char b:u16[2]"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  // One byte for the character, then two for each u16, low byte first.
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{'x', 1, 0, 2, 0}));
}

// A file named as the partial file would be is someone else's: neither a
// failed nor a good run touches it; the partial file takes the next free
// name, and when none is left the run is refused before anything is written.
TEST(Encode, APartialNameTakenIsLeftAlone) {
  TempDir dir;
  const std::string output = dir.Path() + "/out.bin";
  const std::string good = dir.Write("good.json", Bytes("{\"fields\":{\"v\":65}}\n"));
  const std::string bad = dir.Write("bad.json", Bytes("{\"fields\":{\"v\":300}}\n"));
  const std::vector<std::uint8_t> theirs = {'m', 'i', 'n', 'e'};
  dir.Write("out.bin.partial", theirs);
  // 300 does not fit a u8, so this run fails on its data while the plain partial name is taken.
  EXPECT_EQ(Dump({"--encode", output, bad, "v:u8"}).code, kExitBadData);
  EXPECT_EQ(ReadFile(output + ".partial"), theirs);
  EXPECT_FALSE(Exists(output));
  const ToolRun run = Dump({"--encode", output, good, "v:u8"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{65}));
  EXPECT_EQ(ReadFile(output + ".partial"), theirs);
  // The good run had to use this name, as the plain one was taken, and must not leave it behind.
  EXPECT_FALSE(Exists(output + ".partial.2"));

  // The names tried are .partial and then .partial.2 to .partial.100, with no .partial.1. The
  // plain one is taken already, so these 99 files use up the rest.
  for (int n = 2; n <= 100; ++n) dir.Write("out.bin.partial." + std::to_string(n), theirs);
  // Under u16 the value 65 would be stored as {65, 0}, unlike the {65} already there, so the check
  // below would notice if this run had replaced the file.
  const ToolRun refused = Dump({"--encode", output, good, "v:u16"});
  EXPECT_EQ(refused.code, kExitFileError);
  EXPECT_EQ(refused.err, "misc-dump: cannot create a partial file beside '" + output + "': '" +
                             output + ".partial' and '" + output +
                             ".partial.2' to '.partial.100' exist already\n");
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{65})) << "left as it was";
  EXPECT_EQ(ReadFile(output + ".partial.100"), theirs);
}

TEST(Encode, HeadersAndTheArrayForm) {
  TempDir dir;
  const std::string output = dir.Path() + "/h.bin";
  // `header` holds the extra arguments, empty when no header layout is given, and `err` the first
  // error line after the input's name.
  struct HeaderCase {
    std::string text;
    std::vector<std::string> header;
    int code;
    std::string err;
  };
  const std::string h = "{\"header\":true,\"fields\":{\"v\":1}}";
  const std::string r = "{\"record\":1,\"fields\":{\"v\":2}}";
  const std::vector<HeaderCase> cases = {
      {"[\n" + h + ",\n" + r + "\n]\n", {"--header", "v:u8"}, kExitOk, ""},
      {"[]", {}, kExitOk, ""},
      {r + "\n",
       {"--header", "v:u8"},
       kExitBadData,
       "line 1: expected the header first ({\"header\":true,...})"},
      {h + "\n" + h + "\n", {"--header", "v:u8"}, kExitBadData, "line 2: a second header"},
      {h + "\n", {}, kExitBadData, "line 1: a header, but no --header layout was given"},
      {"", {"--header", "v:u8"}, kExitBadData, "line 1: no header (the input is empty)"},
      {"[\n" + r + "\n", {}, kExitBadData, "line 3: the input ends inside the array of records"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string input = dir.Write("h.json", Bytes(c.text));
    std::vector<std::string> args = c.header;
    args.insert(args.end(), {"--encode", output, input, "v:u16"});
    const ToolRun run = Dump(args);
    EXPECT_EQ(run.code, c.code);
    if (c.code == kExitOk) {
      EXPECT_EQ(run.err, "");
    } else {
      // Only the first line is compared, because a failed run adds a second one saying that
      // nothing was written.
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "misc-dump: " + input + ": " + c.err);
    }
  }
  // Written again because the last case left the unclosed array in this file.
  const std::string input = dir.Write("h.json", Bytes("[\n" + h + ",\n" + r + "\n]\n"));
  ASSERT_EQ(Dump({"--header", "v:u8", "--encode", output, input, "v:u16"}).code, kExitOk);
  // The header's 1 takes one byte by its own u8 layout and the record's 2 takes two as u16, so
  // each value went through the right layout.
  EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{1, 2, 0}));
  const ToolRun missing = Dump({"--encode", output, dir.Path() + "/none.json", "v:u8"});
  EXPECT_EQ(missing.code, kExitFileError);
  // The input still starts with a header and no --header is given, which alone would end in
  // kExitBadData. A file error instead shows that the output's creation fails before the first
  // value is judged.
  const ToolRun noFolder = Dump({"--encode", dir.Path() + "/no/such/dir/x.bin", input, "v:u8"});
  EXPECT_EQ(noFolder.code, kExitFileError);
  EXPECT_NE(noFolder.err.find("cannot create '"), std::string::npos) << noFolder.err;
}

}  // namespace
}  // namespace misc::dump
