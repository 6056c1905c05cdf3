#include "tools/misc-dump/decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/exceptions/oxException.h"
#include "misc/streams/oxMemoryIOStream.h"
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
  void FailAt(std::uint64_t offset) { mFailAt = offset; }

 private:
  Bytes mBytes;
  std::uint64_t mOffset = 0;
  std::uint64_t mFailAt = ~std::uint64_t{0};
};

std::string Describe(const Encoding& e) {
  return std::string("compact=") + (e.compact ? "1" : "0") + " chars16=" + (e.chars16 ? "1" : "0") +
         " sizes64=" + (e.sizes64 ? "1" : "0");
}

// A record of every type, written by the library's writer under each of the
// eight encodings, decodes to the values written.
TEST(Decoder, DecodesEveryTypeUnderEveryEncoding) {
  const std::string layoutText = TypeList();
  const Layout layout = ParseLayout(layoutText);
  const std::vector<Value> record = {std::uint64_t{200},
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
  for (int bits = 0; bits < 8; ++bits) {
    const Encoding e{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    SCOPED_TRACE(Describe(e));
    BytesInput input(EncodeRecords(layoutText, e, {record}));
    oxCompilerBIBasicTypes reader(&input, e.compact, e.chars16, e.sizes64);
    std::vector<Value> values;
    DecodeRecord(reader, input, layout, 1, values);
    EXPECT_EQ(values, record);
    EXPECT_TRUE(input.AtEnd());
  }
}

TEST(Decoder, ShortDataNamesRecordFieldTypeAndOffsetWithTheReadersError) {
  const Layout layout = ParseLayout("id:u32 name:str stamp:u64");
  // One whole record (4 + 4 + 2 + 8 bytes), then one cut inside its name.
  Bytes bytes = EncodeRecords("id:u32 name:str stamp:u64", {false, false, false},
                              {{std::uint64_t{1}, std::wstring(L"ab"), std::uint64_t{9}},
                               {std::uint64_t{2}, std::wstring(L"abc"), std::uint64_t{9}}});
  bytes.resize(18 + 4 + 4 + 2);
  BytesInput input(bytes);
  oxCompilerBIBasicTypes reader(&input, false, false, false);
  std::vector<Value> values;
  DecodeRecord(reader, input, layout, 1, values);
  try {
    DecodeRecord(reader, input, layout, 2, values);
    ADD_FAILURE() << "decoded a cut record";
  } catch (const oxException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(),
              L"record 2, field 2 'name' (str) at byte offset 22: cannot decode");
    ASSERT_EQ(e.GetErrorHistory().size(), 1U);
    EXPECT_EQ(e.GetErrorHistory()[0].mCode, 2018);
    EXPECT_EQ(e.GetErrorHistory()[0].mMessage.GetWideString(),
              L"Unexpected end of binary log stream!");
  }
  EXPECT_EQ(values, std::vector<Value>{std::uint64_t{2}}) << "the fields before the failure stay";
}

TEST(Decoder, ImpossibleStoredSizeIsADataErrorNotAnAllocation) {
  // With 64-bit sizes a corrupt size may exceed what any string can hold.
  Bytes bytes(8, 0xFF);
  BytesInput input(bytes);
  oxCompilerBIBasicTypes reader(&input, false, false, true);
  std::vector<Value> values;
  try {
    DecodeRecord(reader, input, ParseLayout("note:wstr"), 1, values);
    ADD_FAILURE() << "decoded an impossible size";
  } catch (const oxException& e) {
    EXPECT_EQ(e.GetErrorMessage().GetWideString(),
              L"record 1, field 1 'note' (wstr) at byte offset 0: cannot decode");
    ASSERT_EQ(e.GetErrorHistory().size(), 1U);
    EXPECT_EQ(e.GetErrorHistory()[0].mMessage.GetWideString(),
              L"the stored size is larger than any string can hold");
  }
}

TEST(Decoder, FileErrorsPassUnchanged) {
  BytesInput input(Bytes(16, 0));
  input.FailAt(4);
  oxCompilerBIBasicTypes reader(&input, false, false, false);
  std::vector<Value> values;
  try {
    DecodeRecord(reader, input, ParseLayout("u32 u32"), 1, values);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.message, "cannot read 'test': Input/output error");
  }
}

}  // namespace
}  // namespace misc::dump
