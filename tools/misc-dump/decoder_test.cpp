#include "tools/misc-dump/decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/exceptions/oxException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tools/misc-dump/format.h"
#include "tools/misc-dump/samples.h"

namespace misc::dump {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A DumpInput over fixed bytes; it can throw a FileError once `failAt`
// bytes have been handed out, as a file that stops being readable does.
class BytesInput : public DumpInput {
 public:
  explicit BytesInput(Bytes bytes) : mBytes(std::move(bytes)) {}
  using DumpInput::Read;
  void Read(void* buffer, std::uint64_t& count) override {
    if (mOffset >= mFailAt) throw FileError{"cannot read 'test': Input/output error"};
    const std::uint64_t left = mBytes.size() - mOffset;
    const std::uint64_t moved = count < left ? count : left;
    std::memcpy(buffer, mBytes.data() + mOffset, static_cast<std::size_t>(moved));
    mOffset += moved;
    count = moved;
  }
  std::uint64_t Offset() const override { return mOffset; }
  bool AtEnd() override { return mOffset == mBytes.size(); }
  std::optional<std::uint64_t> BytesLeft() const override {
    if (!mKnowsLength) return std::nullopt;
    return mBytes.size() - mOffset;
  }
  void FailAt(std::uint64_t offset) { mFailAt = offset; }
  // As a pipe: the length is not known ahead.
  void HideLength() { mKnowsLength = false; }

 private:
  Bytes mBytes;
  std::uint64_t mOffset = 0;
  std::uint64_t mFailAt = ~std::uint64_t{0};
  bool mKnowsLength = true;
};

DecodeSettings Settings(const Encoding& e) {
  DecodeSettings settings;
  settings.encoding = e;
  return settings;
}

std::string Describe(const Encoding& e) {
  return std::string("compact=") + (e.compactNumbers ? "1" : "0") +
         " chars16=" + (e.chars16 ? "1" : "0") + " sizes64=" + (e.sizes64 ? "1" : "0");
}

// A value of every type of TypeList(), in its order, none of them a default.
std::vector<Value> EveryTypeRecord() {
  return {std::uint64_t{200},
          std::int64_t{-100},
          std::wstring(L"\u00FF"),
          std::uint64_t{65535},
          std::int64_t{-2},
          std::wstring(L"\u20AC"),
          std::uint64_t{40000},
          std::int64_t{-30000},
          std::uint64_t{1} << 63,
          std::int64_t{-5},
          2.75F,
          0.5,
          std::uint64_t{3},
          std::wstring(L"a\u00E9"),
          std::wstring(L"\u20AC\uFFFF")};
}

// A record of every type, written by the library's writer under each of the
// eight encodings, decodes to the values written.
TEST(Decoder, DecodesEveryTypeUnderEveryEncoding) {
  const std::string layoutText = TypeList();
  const Layout layout = ParseLayout(layoutText);
  const std::vector<Value> record = EveryTypeRecord();
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    const Encoding e = internal::StoredEncodingFromBits(bits);
    SCOPED_TRACE(Describe(e));
    // Twice, so that the second record reuses the storage of the first.
    BytesInput input(EncodeRecords(layoutText, e, {record, record}));
    RecordDecoder decoder(input, Settings(e));
    std::vector<Value> values;
    decoder.Decode(layout, 1, values);
    EXPECT_EQ(values, record);
    decoder.Decode(layout, 2, values);
    EXPECT_EQ(values, record);
    EXPECT_TRUE(input.AtEnd());
  }
}

TEST(Decoder, ShortDataNamesRecordFieldTypeAndOffsetWithTheReadersError) {
  const Layout layout = ParseLayout("id:u32 name:str stamp:u64");
  // One whole record (4 + 4 + 2 + 8 bytes), then one cut inside its stamp.
  Bytes bytes = EncodeRecords("id:u32 name:str stamp:u64", {false, false, false},
                              {{std::uint64_t{1}, std::wstring(L"ab"), std::uint64_t{9}},
                               {std::uint64_t{2}, std::wstring(L"abc"), std::uint64_t{9}}});
  bytes.resize(18 + 4 + 4 + 3 + 5);
  BytesInput input(bytes);
  RecordDecoder decoder(input, DecodeSettings{});
  std::vector<Value> values;
  decoder.Decode(layout, 1, values);
  try {
    decoder.Decode(layout, 2, values);
    ADD_FAILURE() << "decoded a cut record";
  } catch (const oxException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(),
              L"record 2, field 3 'stamp' (u64) at byte offset 29: cannot decode");
    ASSERT_EQ(e.GetErrorHistory().size(), 1U);
    EXPECT_EQ(e.GetErrorHistory()[0].mCode, 2018);
    EXPECT_EQ(e.GetErrorHistory()[0].mMessage.GetWideString(),
              L"Unexpected end of binary log stream!");
  }
  EXPECT_EQ(values, (std::vector<Value>{std::uint64_t{2}, std::wstring(L"abc")}))
      << "the fields before the failure stay";
}

// A stored size is checked before any character is read: against the bytes
// left when the input knows them, otherwise against the caller's bound. The
// boundary itself (a size that exactly fits, a size equal to the bound) is
// accepted.
TEST(Decoder, StoredSizesAreCheckedBeforeAnyCharacterIsRead) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string layout;
    bool sizes64;
    bool knowsLength;
    std::uint64_t bound;
    std::wstring cause;  // Empty: decodes.
  };
  const Bytes fits = {2, 0, 0, 0, 'a', 0, 'b', 0};
  Bytes all64(16, 0xFF);
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 'b', 0};
  const Bytes beyond = {0, 0, 0, 0, 0, 0, 0, 0x80, 'a', 0, 'b', 0};
  constexpr std::uint64_t kNoBound = ~std::uint64_t{0};
  const std::vector<Case> cases = {
      {"exact fit", fits, "w:wstr", false, true, 0, L""},
      {"one unit short",
       {2, 0, 0, 0, 'a', 0, 'b'},
       "w:wstr",
       false,
       true,
       0,
       L"stored size 2 (characters of 2 bytes) is larger than the 3 bytes left"},
      {"size above max_size", all64, "w:wstr", true, true, 0,
       L"stored size 18446744073709551615 (characters of 2 bytes) is larger than the 8 bytes "
       L"left"},
      {"unknown length, at the bound", fits, "w:wstr", false, false, 2, L""},
      {"unknown length, above the bound", fits, "w:wstr", false, false, 1,
       L"stored size 2 is above the limit of 1 characters for an input of unknown length (see "
       L"--max-string)"},
      {"unknown length, huge size", all64, "s:str", true, false, DecodeSettings{}.maxStringSize,
       L"stored size 18446744073709551615 is above the limit of 1048576 characters for an input "
       L"of unknown length (see --max-string)"},
      // From a pipe with the bound lifted, a size no string can hold fails
      // the field instead of ending the run; so does a count of raw bytes.
      {"unknown length, no bound, size beyond memory", huge, "w:wstr", true, false, kNoBound,
       L"stored size 9223372036854775807 (characters of 2 bytes) is more than memory can hold"},
      {"unknown length, no bound, str beyond memory", huge, "s:str", true, false, kNoBound,
       L"stored size 9223372036854775807 (characters of 1 byte) is more than memory can hold"},
      {"unknown length, no bound, bytes beyond memory", beyond, "n:u64 b:bytes[n]", true, false,
       kNoBound, L"count 9223372036854775808 of bytes is more than memory can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BytesInput input(c.bytes);
    if (!c.knowsLength) input.HideLength();
    DecodeSettings settings;
    settings.encoding.sizes64 = c.sizes64;
    if (c.bound != 0) settings.maxStringSize = c.bound;
    RecordDecoder decoder(input, settings);
    std::vector<Value> values;
    try {
      decoder.Decode(ParseLayout(c.layout), 1, values);
      EXPECT_EQ(c.cause, L"") << "decoded";
      EXPECT_EQ(values, std::vector<Value>{std::wstring(L"ab")});
    } catch (const oxException& e) {
      ASSERT_EQ(e.GetErrorHistory().size(), 1U);
      EXPECT_EQ(e.GetErrorHistory()[0].mMessage.GetWideString(), c.cause);
      EXPECT_EQ(input.Offset(), c.sizes64 ? 8U : 4U) << "no character was read";
    }
  }
}

// An input of unknown length that ends inside a string's characters gives
// the reader's error, as the reader's own string read would.
TEST(Decoder, StringCutShortOfUnknownLengthIsTheReadersError) {
  BytesInput input({3, 0, 0, 0, 'a', 0, 'b', 0});
  input.HideLength();
  RecordDecoder decoder(input, DecodeSettings{});
  std::vector<Value> values;
  try {
    decoder.Decode(ParseLayout("w:wstr"), 1, values);
    ADD_FAILURE() << "decoded a cut string";
  } catch (const oxException& e) {
    ASSERT_EQ(e.GetErrorHistory().size(), 1U);
    EXPECT_EQ(e.GetErrorHistory()[0].mCode, 2018);
  }
}

// DecodeFlat's record as RecordForm prints it, in room of exactly its
// Bound; the bytes past the room are checked untouched.
std::string PrintFlat(const RecordForm& form, std::uint64_t record, std::uint64_t offset,
                      const FlatRecord& values) {
  constexpr std::size_t kGuard = 64;
  const std::size_t bound = form.Bound(values);
  std::string room(bound + kGuard, '#');
  room.resize(
      static_cast<std::size_t>(form.Write(room.data(), record, offset, values) - room.data()));
  EXPECT_LE(room.size(), bound);
  return room;
}

// What decoding a whole input printed and where it stopped: the text of
// each record (text, JSON, I-JSON), then the failure's message and offset.
struct Decoded {
  std::vector<std::string> lines;
  std::wstring failure;
  std::uint64_t failureOffset = 0;
  bool operator==(const Decoded& other) const {
    return lines == other.lines && failure == other.failure && failureOffset == other.failureOffset;
  }
};

Decoded DecodeAll(const Bytes& bytes, const Layout& layout, const DecodeSettings& settings,
                  bool knowsLength, bool flat) {
  BytesInput input(bytes);
  if (!knowsLength) input.HideLength();
  RecordDecoder decoder(input, settings);
  const RecordForm forms[] = {RecordForm(layout, false), RecordForm(layout, true),
                              RecordForm(layout, true, false, true)};
  std::vector<Value> values;
  Decoded run;
  for (std::uint64_t record = 1; !input.AtEnd(); ++record) {
    const std::uint64_t start = input.Offset();
    try {
      if (flat) {
        const FlatRecord decoded = decoder.DecodeFlat(layout, record);
        for (const RecordForm& form : forms) {
          run.lines.push_back(PrintFlat(form, record, start, decoded));
        }
      } else {
        decoder.Decode(layout, record, values);
        for (const RecordForm& form : forms)
          run.lines.push_back(form.Format(record, start, values));
      }
    } catch (const oxException& e) {
      run.failure = e.GetErrorReport().GetWideString();
      run.failureOffset = decoder.FailureOffset();
      break;
    }
  }
  return run;
}

// The flat path prints what the Values of Decode print, in every form and
// encoding, for every flat type and the units that are escaped, and fails
// where and as Decode fails at every cut of the input, of known length or
// not (a failing field's offset is counted, not read).
TEST(Decoder, DecodeFlatPrintsAndFailsAsDecode) {
  const std::string layoutText = TypeList();
  const Layout layout = ParseLayout(layoutText);
  ASSERT_TRUE(layout.flat);
  const std::vector<Value> plain = EveryTypeRecord();
  const std::vector<Value> escaped = {
      std::uint64_t{0},
      std::int64_t{0},
      std::wstring(L"\""),
      std::uint64_t{0},
      std::int64_t{32767},
      std::wstring{static_cast<wchar_t>(0xD800)},
      std::uint64_t{0},
      std::int64_t{0},
      std::uint64_t{0},
      std::int64_t{-9007199254740993},
      -0.0F,
      1e-7,
      std::uint64_t{0},
      std::wstring(L"\\\n\r\t\x7F\x80\x01 \xFF", 10),
      std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'"',
                   static_cast<wchar_t>(0xDC00), L'\0', static_cast<wchar_t>(0xDBFF)}};
  const std::vector<Value> empty = {std::uint64_t{1},
                                    std::int64_t{1},
                                    std::wstring(L" "),
                                    std::uint64_t{1},
                                    std::int64_t{1},
                                    std::wstring(L"~"),
                                    std::uint64_t{1},
                                    std::int64_t{1},
                                    std::uint64_t{1},
                                    std::int64_t{1},
                                    1.0F,
                                    1234.5,
                                    std::uint64_t{0},
                                    std::wstring(),
                                    std::wstring()};
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    const Encoding e = internal::StoredEncodingFromBits(bits);
    SCOPED_TRACE(Describe(e));
    const Bytes bytes = EncodeRecords(layoutText, e, {plain, escaped, empty});
    for (const bool knowsLength : {true, false}) {
      SCOPED_TRACE(knowsLength ? "length known" : "length unknown");
      const Decoded whole = DecodeAll(bytes, layout, Settings(e), knowsLength, true);
      ASSERT_EQ(whole.lines.size(), 9U);
      EXPECT_EQ(whole.failure, L"");
      EXPECT_EQ(whole, DecodeAll(bytes, layout, Settings(e), knowsLength, false));
      for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(DecodeAll(part, layout, Settings(e), knowsLength, true),
                  DecodeAll(part, layout, Settings(e), knowsLength, false));
      }
    }
  }
}

TEST(Decoder, FileErrorsPassUnchanged) {
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "DecodeFlat" : "Decode");
    BytesInput input(Bytes(16, 0));
    input.FailAt(4);
    RecordDecoder decoder(input, DecodeSettings{});
    std::vector<Value> values;
    try {
      if (flat) {
        decoder.DecodeFlat(ParseLayout("u32 u32"), 1);
      } else {
        decoder.Decode(ParseLayout("u32 u32"), 1, values);
      }
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.message, "cannot read 'test': Input/output error");
    }
  }
}

}  // namespace
}  // namespace misc::dump
