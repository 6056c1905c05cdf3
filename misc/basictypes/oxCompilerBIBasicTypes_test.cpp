/*
 * Decodes hand-written byte sequences through the reader and checks the value, the bytes consumed,
 * the slots reached and the state left after a failure. Most tests put a SpyStream under the
 * reader, since it notes the count of each request and can misreport or throw; the later ones
 * repeat the work over oxMemoryIOStream and expect the same results. RecordingReader logs slot
 * numbers to show how composite reads are routed. EveryKindOfValue and ReadEveryKind form a pair:
 * one writes a record, the other reads it, so their field orders must stay in step. Streams keep
 * their position between reads, so a check that needs the first byte again builds a fresh stream.
 */
#include "misc/basictypes/oxCompilerBIBasicTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tests/support/encoding_flags.h"
#include "tests/support/expect_throw.h"

namespace misc {
namespace {

using Bytes = std::vector<std::uint8_t>;

using Flags = test::EncodingFlags;
using test::Describe;

// The three flags are in the order compactNumbers, chars16, sizes64, the order the tests pass to
// the reader's constructor. With none set, integers of 32 bits and sizes take 4 bytes, a double 8
// and an oxString character 1.
constexpr Flags kPlain{false, false, false};
// Compact numbers alone: 32-bit integers and sizes shrink to 2 bytes and a double to a 4-byte
// float, while oxString characters stay at 1 byte.
constexpr Flags kCompact{true, false, false};

std::vector<Flags> AllFlags() { return test::AllEncodingFlags(); }

// An input stream over fixed bytes that records the count of every Read it is
// asked for. It can also hand back a wrong count or throw, to show what the
// reader does with a misbehaving stream.
class SpyStream : public oxBinInputStream {
 public:
  explicit SpyStream(Bytes bytes) : mBytes(std::move(bytes)) {}

  using oxBinInputStream::Read;
  // Treats `count` as both request and result: it arrives as the bytes wanted and leaves as the
  // bytes reported. Asked for 4 with 3 left, it copies 3, moves the position by 3 and reports 3,
  // which the reader takes as the end of the data.
  void Read(void* buffer, std::uint64_t& count) override {
    // Noted before the throw and before the count is overwritten, so the log holds what the reader
    // asked for, even for a request that then fails.
    mRequests.push_back(count);
    if (mThrow) throw oxException(77, L"stream failure", nullptr);
    // Cannot wrap below zero, because the position advances by at most what is left and so stays
    // within the size.
    const std::uint64_t left = mBytes.size() - mPosition;
    const std::uint64_t moved = count < left ? count : left;
    // An empty vector's data() may be null, and memcpy from null is undefined
    // even for no bytes.
    if (moved > 0) std::memcpy(buffer, mBytes.data() + mPosition, static_cast<std::size_t>(moved));
    mPosition += moved;
    // The surplus is added to the reported count alone. Neither the buffer nor the position sees
    // it, so Position() still tells how many bytes were really delivered.
    count = moved + mExtraCount;
  }

  std::uint64_t Position() const { return mPosition; }
  const std::vector<std::uint64_t>& Requests() const { return mRequests; }
  void ReportExtraBytes(std::uint64_t extra) { mExtraCount = extra; }
  void ThrowOnRead() { mThrow = true; }

 private:
  Bytes mBytes;
  // Index of the next byte to deliver; between 0 and mBytes.size().
  std::uint64_t mPosition = 0;
  // Added to the count reported by later Reads; zero makes the stream report honestly.
  std::uint64_t mExtraCount = 0;
  bool mThrow = false;
  // One entry per Read call, in call order, holding the count asked for and not the count
  // delivered.
  std::vector<std::uint64_t> mRequests;
};

// Reads one T from `bytes` under `flags`; `consumed` receives the bytes taken.
template <typename T>
T ReadOne(const Bytes& bytes, const Flags& flags, std::uint64_t* consumed = nullptr) {
  // A new stream and reader for each call, so decoding starts at the first byte and one byte
  // vector can serve many checks in a row.
  SpyStream stream(bytes);
  oxCompilerBIBasicTypes reader(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
  T value{};
  // The reference is taken as the base stream type and its address compared, because Read has to
  // hand back the caller's own stream and not the reader or some other object.
  oxBinInputStream& returned = reader.Read(value);
  EXPECT_EQ(&returned, static_cast<oxBinInputStream*>(&stream)) << "Read returns the stream";
  // Not reached when Read throws, so a caller that passes `consumed` sees its old value after a
  // failure.
  if (consumed != nullptr) *consumed = stream.Position();
  return value;
}

// One row of a decoding table. `consumed` may be smaller than the size of `bytes`, as only the
// bytes the stored form needs are taken.
template <typename T>
struct DecodeCase {
  Bytes bytes;
  Flags flags;
  T expected;
  std::uint64_t consumed;
};

// T must be an arithmetic type, since the trace text passes the expected value to std::to_string.
// The byte count is checked along with the value, because a wrong width can still give the right
// number when the extra bytes are zero.
template <typename T>
void CheckDecodes(const std::vector<DecodeCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.flags) + " expected " + std::to_string(c.expected));
    std::uint64_t consumed = 0;
    EXPECT_EQ(ReadOne<T>(c.bytes, c.flags, &consumed), c.expected);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(oxCompilerBIBasicTypes, DecodesLittleEndianIntegers) {
  // The last byte has its top bit set, so the same eight bytes are a large number as unsigned and
  // a negative one as signed. All eight differ, which makes a wrong byte order show.
  const Bytes eight{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  // The low byte comes first: 0x01, 0x02 is 1 + 2 * 256 = 513. The compact 0xFF, 0xFF must give
  // 65535, as the 2-byte form of an unsigned value is widened with zeros.
  CheckDecodes<std::uint32_t>({{{0x2A, 0, 0, 0}, kPlain, 42, 4},
                               {{0x01, 0x02, 0, 0}, kPlain, 513, 4},
                               {{0xFF, 0xFF, 0xFF, 0xFF}, kPlain, 0xFFFFFFFFU, 4},
                               {{0xFF, 0xFF}, kCompact, 65535, 2},
                               {{0x01, 0x02}, kCompact, 513, 2}});
  // The compact form is widened with its sign: 0xFF, 0xFF is -1 and not 65535, and 0x00, 0x80 is
  // -32768. 32767 and -32768 are the two ends of what the 2-byte form can hold.
  CheckDecodes<std::int32_t>(
      {{{0xFE, 0xFF, 0xFF, 0xFF}, kPlain, -2, 4},
       {{0x00, 0x00, 0x00, 0x80}, kPlain, std::numeric_limits<std::int32_t>::min(), 4},
       {{0xFF, 0xFF}, kCompact, -1, 2},
       {{0xFF, 0x7F}, kCompact, 32767, 2},
       {{0x00, 0x80}, kCompact, -32768, 2}});
  CheckDecodes<std::uint64_t>({{eight, kPlain, 0x8807060504030201ULL, 8}});
  CheckDecodes<std::int64_t>(
      {{eight, kPlain, static_cast<std::int64_t>(0x8807060504030201ULL), 8}});
  // On a host where std::int64_t is `long`, this goes through the template Read, which picks the
  // fixed-width slot of the same size; where std::int64_t is `long long`, it reaches that slot
  // directly.
  CheckDecodes<long long>({{eight, kPlain, static_cast<long long>(0x8807060504030201ULL), 8}});
  CheckDecodes<unsigned long long>({{eight, kPlain, 0x8807060504030201ULL, 8}});
}

// Values with a single stored form read the same width under every flag.
TEST(oxCompilerBIBasicTypes, FixedWidthValuesIgnoreTheFlags) {
  // Chosen so that the first bytes have high bits set: 0x81 is 129 unsigned and -127 signed, and
  // 0xFF81 is 65409 unsigned and -127 signed. Each ReadOne below starts again at the first byte.
  const Bytes bytes{0x81, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x10, 0x20};
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    std::uint64_t consumed = 0;
    EXPECT_EQ(ReadOne<std::uint8_t>(bytes, flags, &consumed), 0x81);
    EXPECT_EQ(consumed, 1U);
    EXPECT_EQ(ReadOne<std::int8_t>(bytes, flags, &consumed), -127);
    EXPECT_EQ(consumed, 1U);
    // Whether plain char is signed depends on the platform, so the value is compared as unsigned
    // char.
    EXPECT_EQ(static_cast<unsigned char>(ReadOne<char>(bytes, flags, &consumed)), 0x81U);
    EXPECT_EQ(consumed, 1U);
    EXPECT_EQ(ReadOne<std::uint16_t>(bytes, flags, &consumed), 0xFF81);
    EXPECT_EQ(consumed, 2U);
    EXPECT_EQ(ReadOne<std::int16_t>(bytes, flags, &consumed), -127);
    EXPECT_EQ(consumed, 2U);
    // A 16-bit character is zero-extended even where wchar_t is signed and wider.
    EXPECT_EQ(static_cast<std::uint32_t>(ReadOne<wchar_t>(bytes, flags, &consumed)), 0xFF81U);
    EXPECT_EQ(consumed, 2U);
    // 0x3F800000, low byte first, is the IEEE single-precision pattern of 1.0. A float keeps its 4
    // bytes even with compact numbers.
    EXPECT_EQ(ReadOne<float>({0x00, 0x00, 0x80, 0x3F}, flags, &consumed), 1.0F);
    EXPECT_EQ(consumed, 4U);
    EXPECT_EQ(ReadOne<std::uint64_t>(bytes, flags, &consumed), 0x20103F800000FF81ULL);
    EXPECT_EQ(consumed, 8U);
  }
}

TEST(oxCompilerBIBasicTypes, FullDoubleIsTakenUnchanged) {
  EXPECT_EQ(ReadOne<double>({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, kPlain), 1.5);
  // Has more than six decimals, so the compact rounding would change it. Equality therefore shows
  // that the full form is taken bit for bit.
  const double odd = 0.1234567891234;
  Bytes bytes(8);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &odd, sizeof bits);
  // The bytes are cut from the integer by shifting and not by copying memory, so the low byte
  // comes first whatever the byte order of the host.
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  EXPECT_EQ(ReadOne<double>(bytes, kPlain), odd);
  EXPECT_EQ(ReadOne<long double>(bytes, kPlain), static_cast<long double>(odd));
}

// The 4 bytes consumed show that the value was stored as a float, although a double is returned.
double CompactDouble(const Bytes& bytes) {
  std::uint64_t consumed = 0;
  const double value = ReadOne<double>(bytes, kCompact, &consumed);
  EXPECT_EQ(consumed, 4U);
  return value;
}

TEST(oxCompilerBIBasicTypes, CompactDoubleIsRoundedToSixDecimals) {
  // The float is about 3.14159274. Times 10^7 and plus 5 it is about 31415932.4, a tenth of that
  // is 3141593.24, and dropping the fraction and dividing by 10^6 leaves 3.141593.
  EXPECT_EQ(CompactDouble({0xDB, 0x0F, 0x49, 0x40}), 3.141593);  // pi as a float
  EXPECT_EQ(CompactDouble({0xCD, 0xCC, 0xCC, 0x3D}), 0.1);       // 0.100000001...
  // For a negative value 5 is subtracted: -10000000 - 5 = -10000005, a tenth is -1000000.5, and
  // truncation toward zero gives -1000000, hence exactly -1.0.
  EXPECT_EQ(CompactDouble({0x00, 0x00, 0x80, 0xBF}), -1.0);
  EXPECT_EQ(CompactDouble({0x00, 0x24, 0x74, 0x49}), 1000000.0);
  EXPECT_EQ(ReadOne<long double>({0xDB, 0x0F, 0x49, 0x40}, kCompact),
            static_cast<long double>(3.141593));

  // About -1 after the scaling, -6 after the subtraction and -0.6 after the division. Truncation
  // gives -0.0, and dividing by 10^6 keeps that sign.
  const double tiny = CompactDouble({0x95, 0xBF, 0xD6, 0xB3});  // about -1.0e-7
  EXPECT_EQ(tiny, 0.0);
  // Negative zero compares equal to 0.0, so the check above cannot see the sign and signbit is
  // needed.
  EXPECT_TRUE(std::signbit(tiny)) << "a tiny negative value rounds to negative zero";

  // 0.0 > -0.0 is false, so 5 is added and not subtracted: 5 / 10 = 0.5 truncates to +0.0, and the
  // sign is lost.
  const double zero = CompactDouble({0x00, 0x00, 0x00, 0x80});  // negative zero
  EXPECT_EQ(zero, 0.0);
  EXPECT_FALSE(std::signbit(zero)) << "negative zero comes back as positive zero";

  // 5 and the finite factors leave an infinity unchanged. NaN needs isnan below, because it
  // compares unequal even to itself.
  EXPECT_EQ(CompactDouble({0x00, 0x00, 0x80, 0x7F}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(CompactDouble({0x00, 0x00, 0x80, 0xFF}), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(CompactDouble({0x00, 0x00, 0xC0, 0x7F})));
}

// The steps run in double precision on the widened float. 2.5e-6 is stored
// as 2.4999999368e-06, so it rounds down although the nominal decimal is a
// half. Large values show that the steps are kept literally: 10^7 * x + 5 is
// inexact there, and the result carries a last-place 0.000001 that
// round(x * 10^6) / 10^6 would not give.
TEST(oxCompilerBIBasicTypes, CompactRoundingWorksOnTheStoredFloat) {
  // Lays a 32-bit pattern out with the low byte first, so a test can name a float by its bits:
  // 0x4FD5079E becomes 9E 07 D5 4F.
  const auto bytesOf = [](std::uint32_t bits) {
    return Bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                 static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  };
  const auto floatBits = [](float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  };
  // The stored value scales to about 24.9999994. Adding 5 gives 29.9999994 and a tenth of that is
  // just under 3, so truncation leaves 2. An exact 2.5e-6 would have reached 3.
  EXPECT_EQ(CompactDouble(bytesOf(floatBits(2.5e-6F))), 2e-6);
  EXPECT_EQ(CompactDouble(bytesOf(floatBits(-2.5e-6F))), -2e-6);
  // The nearest float is about 123.4567032. It scales to 1234567031.9, becomes 1234567036.9 with
  // the 5 added, and a tenth of that truncates to 123456703.
  EXPECT_EQ(CompactDouble(bytesOf(floatBits(123.4567F))), 123.456703);
  // The product 71480924160000000 lies between 2^55 and 2^56, where doubles are 8 apart, so adding
  // 5 lands 8 higher. A tenth is then 7148092416000000.8, which rounds to a whole number ending in
  // 1, since doubles are 1 apart there. Dividing by 10^6 leaves the extra 0.000001.
  EXPECT_EQ(CompactDouble(bytesOf(0x4FD5079EU)), 7148092416.000001);   // 7148092416.0F
  EXPECT_EQ(CompactDouble(bytesOf(0xCFBEC85EU)), -6401604608.000001);  // -6401604608.0F
}

TEST(oxCompilerBIBasicTypes, SizeWidthFollowsTheFlags) {
  // The low byte is 5 and the highest is 1, so 2-byte and 4-byte sizes both read as 5, while an
  // 8-byte size also picks up the 1. The consumed count tells the first two apart.
  const Bytes bytes{0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  struct Case {
    Flags flags;
    std::uint64_t size;
    std::uint64_t consumed;
  };
  // The last row sets compact numbers and 64-bit sizes together: the size then takes 8 bytes,
  // because the reader tests the 64-bit flag first and does not go through the 32-bit read that
  // compact numbers shorten.
  const Case cases[] = {{kPlain, 5, 4},
                        {kCompact, 5, 2},
                        {{false, false, true}, 0x0100000000000005ULL, 8},
                        {{true, true, true}, 0x0100000000000005ULL, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.flags));
    SpyStream stream(bytes);
    oxCompilerBIBasicTypes reader(&stream, c.flags.compactNumbers, c.flags.chars16,
                                  c.flags.sizes64);
    EXPECT_EQ(reader.ReadSize(), c.size);
    EXPECT_EQ(stream.Position(), c.consumed);

    // The read above moved its stream, so the overload with an argument gets its own stream over
    // the same bytes; the two ReadUInt64 forms below do likewise.
    SpyStream again(bytes);
    oxCompilerBIBasicTypes second(&again, c.flags.compactNumbers, c.flags.chars16, c.flags.sizes64);
    std::uint64_t size = 0;
    EXPECT_EQ(&second.ReadSize(size), static_cast<oxBinInputStream*>(&again));
    EXPECT_EQ(size, c.size);

    SpyStream third(bytes);
    oxCompilerBIBasicTypes uint64Reader(&third, c.flags.compactNumbers, c.flags.chars16,
                                        c.flags.sizes64);
    EXPECT_EQ(uint64Reader.ReadUInt64(), 0x0100000000000005ULL)
        << "ReadUInt64 always takes 8 bytes";
    std::uint64_t value = 0;
    SpyStream fourth(bytes);
    oxCompilerBIBasicTypes uint64Reader2(&fourth, c.flags.compactNumbers, c.flags.chars16,
                                         c.flags.sizes64);
    EXPECT_EQ(&uint64Reader2.ReadUInt64(value), static_cast<oxBinInputStream*>(&fourth));
    EXPECT_EQ(value, 0x0100000000000005ULL);
  }
}

// `bytes` holds the stored size followed by the characters. `expected` is a std::wstring and not a
// pointer, so that it can carry a zero character inside the text.
struct StringCase {
  const char* name;
  Flags flags;
  Bytes bytes;
  std::wstring expected;
};

TEST(oxCompilerBIBasicTypes, ReadsTextValuesInEitherCharacterWidth) {
  // The first row passes the length 3 explicitly, since building from the literal alone would stop
  // at the zero. The empty row has a spare byte after its size, which must be left in the stream.
  const StringCase cases[] = {
      {"1-byte chars keep a stored zero",
       kPlain,
       {3, 0, 0, 0, 0x41, 0xE9, 0x00},
       std::wstring(L"A\u00E9\0", 3)},
      {"16-bit chars", {false, true, false}, {2, 0, 0, 0, 0x41, 0x00, 0xFF, 0xFF}, L"A\uFFFF"},
      {"compact size", {true, false, false}, {2, 0, 0x61, 0x62}, L"ab"},
      {"64-bit size", {false, false, true}, {1, 0, 0, 0, 0, 0, 0, 0, 0x7A}, L"z"},
      {"empty", kPlain, {0, 0, 0, 0, 0x41}, L""},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpyStream stream(c.bytes);
    oxCompilerBIBasicTypes reader(&stream, c.flags.compactNumbers, c.flags.chars16,
                                  c.flags.sizes64);
    // Longer than the expected texts, so leftover characters would show if the string were not cut
    // to the stored size.
    oxString text(L"previous, longer content");
    // Creates the narrow copy of the old text. Without it the later check that the copy is empty
    // would prove nothing.
    text.GetNarrowString();
    EXPECT_EQ(&reader.Read(text), static_cast<oxBinInputStream*>(&stream));
    EXPECT_EQ(text.GetWideString(), c.expected);
    EXPECT_TRUE(text.GetNarrowCopy().empty());
    // A string takes the width of a size plus one character width per character: the 16-bit row is
    // 4 + 2 * 2 = 8 bytes, and the compact row is 2 + 1 * 2 = 4.
    const std::uint64_t sizeBytes = internal::StoredWidth(internal::StoredKind::kSize, c.flags);
    const std::uint64_t unitBytes = internal::StoredWidth(internal::StoredKind::kStr, c.flags);
    EXPECT_EQ(stream.Position(), sizeBytes + unitBytes * c.expected.size()) << "reads nothing more";
  }
}

TEST(oxCompilerBIBasicTypes, WideStringsAlwaysStore16BitCharacters) {
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    // The 64-bit flag is tested first, matching the order in which the reader picks a size width.
    // All three forms hold the size 3.
    Bytes bytes = flags.sizes64          ? Bytes{3, 0, 0, 0, 0, 0, 0, 0}
                  : flags.compactNumbers ? Bytes{3, 0}
                                         : Bytes{3, 0, 0, 0};
    bytes.insert(bytes.end(), {0x41, 0x00, 0x00, 0x00, 0xFF, 0xFF});
    SpyStream stream(bytes);
    oxCompilerBIBasicTypes reader(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
    std::wstring text = L"previous";
    reader.Read(text);
    // The unit 0xFFFF is read as a signed 16-bit -1 and must come back as 0xFFFF. Were it widened
    // with its sign, a wchar_t wider than 16 bits would hold a different value. The zero in the
    // middle must not end the string.
    EXPECT_EQ(text, std::wstring(L"A\0\uFFFF", 3));
    EXPECT_EQ(stream.Position(), bytes.size());
  }
}

// Sentinel values, different from anything the short input could give.
template <typename T>
void CheckShortReadLeavesValue(const Bytes& bytes, const Flags& flags, T sentinel) {
  // T needs equality, and `bytes` must be shorter than the stored form of T under `flags`;
  // otherwise the read succeeds and the check that something was thrown fails.
  SpyStream stream(bytes);
  oxCompilerBIBasicTypes reader(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
  T value = sentinel;
  const auto thrown = test::CatchThrown<oxmiscException>([&] { reader.Read(value); });
  // ASSERT_NE returns from this helper on failure, so the pointer is not dereferenced when nothing
  // was thrown. The calling test goes on to its next check.
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetErrorCode(), 2018);
  EXPECT_EQ(thrown->GetErrorMessage().GetWideString(), L"Unexpected end of binary log stream!");
  EXPECT_TRUE(thrown->GetErrorHistory().empty());
  EXPECT_EQ(value, sentinel) << "destination left as it was";
  EXPECT_EQ(stream.Position(), bytes.size()) << "the bytes delivered stay consumed";
}

TEST(oxCompilerBIBasicTypes, ShortDataRaises2018AndLeavesTheDestination) {
  // Three bytes are too few for the 4-byte and 8-byte forms, and also for a compact double, which
  // is a 4-byte float. They would satisfy a compact 32-bit integer, which takes 2, so those rows
  // switch to the single byte.
  const Bytes three{0x11, 0x22, 0x33};
  const Bytes one{0x11};
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    CheckShortReadLeavesValue<std::uint64_t>(three, flags, 7);
    CheckShortReadLeavesValue<std::int64_t>(three, flags, 7);
    CheckShortReadLeavesValue<long long>(three, flags, 7);
    CheckShortReadLeavesValue<std::uint32_t>(flags.compactNumbers ? one : three, flags, 7);
    CheckShortReadLeavesValue<std::int32_t>(flags.compactNumbers ? one : three, flags, 7);
    CheckShortReadLeavesValue<double>(three, flags, 7.5);
    CheckShortReadLeavesValue<long double>(three, flags, 7.5L);
    CheckShortReadLeavesValue<float>(three, flags, 7.5F);
    CheckShortReadLeavesValue<std::uint16_t>(one, flags, 7);
    CheckShortReadLeavesValue<std::int16_t>(one, flags, 7);
    CheckShortReadLeavesValue<wchar_t>(one, flags, L'x');
    CheckShortReadLeavesValue<std::uint8_t>({}, flags, 7);
    CheckShortReadLeavesValue<std::int8_t>({}, flags, 7);
    CheckShortReadLeavesValue<char>({}, flags, 'x');
  }
}

TEST(oxCompilerBIBasicTypes, ShortSizeLeavesStringsAndSizesUntouched) {
  // The first read asks for 4 bytes and uses up the 3 there are. The following reads find the
  // stream empty, so they fail as well, before any destination is touched.
  SpyStream stream({0x05, 0x00, 0x00});
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  std::uint64_t size = 9;
  std::uint64_t value = 9;
  oxString text(L"keep");
  // Fills the narrow copy, so that the check below can show a failed size read does not clear it.
  text.GetNarrowString();
  std::wstring wide = L"keep";
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { reader.ReadSize(size); }), nullptr);
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { reader.ReadUInt64(value); }), nullptr);
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { reader.Read(text); }), nullptr);
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { reader.Read(wide); }), nullptr);
  EXPECT_EQ(size, 9U);
  EXPECT_EQ(value, 9U);
  EXPECT_EQ(text.GetWideString(), L"keep");
  EXPECT_EQ(text.GetNarrowCopy(), "keep")
      << "nothing about the text changes before its size is read";
  EXPECT_EQ(wide, L"keep");
}

TEST(oxCompilerBIBasicTypes, StringCutShortKeepsWhatWasRead) {
  // The size promises 4 characters and 2 follow. The string is sized to 4 before its characters
  // are read, so after the failure it may be longer than 2, and only the first two characters are
  // compared.
  SpyStream stream({4, 0, 0, 0, 0x41, 0x42});
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  oxString text;
  const auto thrown = test::CatchThrown<oxmiscException>([&] { reader.Read(text); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetErrorCode(), 2018);
  ASSERT_GE(text.GetWideString().size(), 2U);
  EXPECT_EQ(text.GetWideString().substr(0, 2), L"AB");
  // Four bytes of size and two characters. The request for the third character got nothing and
  // moved nothing.
  EXPECT_EQ(stream.Position(), 6U);
}

// A stored size far beyond the data fails at the first missing character
// without first allocating storage for all of it.
TEST(oxCompilerBIBasicTypes, HostileStringSizeDoesNotAllocateForAbsentCharacters) {
  // The sixth byte has weight 2^40, and the two characters that follow are 'A' and 'B' in 16-bit
  // form.
  const Bytes bytes{0, 0, 0, 0, 0, 1, 0, 0, 0x41, 0x00, 0x42, 0x00};  // 2^40 characters
  SpyStream stream(bytes);
  oxCompilerBIBasicTypes reader(&stream, false, true, true);
  std::wstring wide;
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { reader.Read(wide); }), nullptr);
  // The string is sized to kPresizeLimit, 65536 characters, and the third character is already
  // missing, so no growth beyond that is requested. Twice the limit leaves room for a library that
  // rounds capacity up.
  EXPECT_LE(wide.capacity(), 2 * oxCompilerBIBasicTypes::kPresizeLimit);
  EXPECT_EQ(wide.substr(0, 2), L"AB");

  SpyStream again(bytes);
  oxCompilerBIBasicTypes textReader(&again, false, true, true);
  oxString text;
  EXPECT_NE(test::CatchThrown<oxmiscException>([&] { textReader.Read(text); }), nullptr);
  EXPECT_LE(text.GetWideString().capacity(), 2 * oxCompilerBIBasicTypes::kPresizeLimit);
}

// Strings longer than the presize limit read exactly as shorter ones.
TEST(oxCompilerBIBasicTypes, LongStringsGrowAsCharactersArrive) {
  // Three characters past the limit, 65539 in all: 65536 are assigned into the sized string and
  // the last 3 are appended, so both loops of the reader run.
  const std::size_t length = static_cast<std::size_t>(oxCompilerBIBasicTypes::kPresizeLimit) + 3;
  // 65539 is 0x010003, so the size is stored as 03 00 01 00.
  Bytes bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length >> 16), 0};
  std::wstring expected;
  for (std::size_t i = 0; i < length; ++i) {
    // Because 7 is odd, the low byte of i * 7 takes all 256 values before it repeats. A lost or
    // doubled character therefore shifts the pattern and shows up in the comparison.
    const auto unit = static_cast<std::uint8_t>(i * 7);
    bytes.push_back(unit);
    expected.push_back(static_cast<wchar_t>(unit));
  }
  SpyStream stream(bytes);
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  // Starts ten characters longer than the result, so the read must shrink the string before it
  // appends the last three characters.
  oxString text(std::wstring(length + 10, L'?'));
  reader.Read(text);
  EXPECT_EQ(text.GetWideString(), expected);
}

TEST(oxCompilerBIBasicTypes, SizeBeyondMaxSizeRaisesLengthErrorBeforeReading) {
  // The size 2^64 - 1 exceeds any max_size(). The reader compares the two before it resizes, which
  // is why the old text survives and only the 8 size bytes are consumed.
  SpyStream stream({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00});
  oxCompilerBIBasicTypes reader(&stream, false, false, true);
  std::wstring wide = L"keep";
  EXPECT_THROW(reader.Read(wide), std::length_error);
  EXPECT_EQ(wide, L"keep");
  EXPECT_EQ(stream.Position(), 8U) << "no character is read";
  SpyStream again({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x41});
  oxCompilerBIBasicTypes textReader(&again, false, false, true);
  oxString text(L"keep");
  EXPECT_THROW(textReader.Read(text), std::length_error);
  EXPECT_EQ(text.GetWideString(), L"keep");
  EXPECT_EQ(again.Position(), 8U);
}

TEST(oxCompilerBIBasicTypes, WrongCountsAndStreamErrorsReachTheCaller) {
  SpyStream tooMany({1, 2, 3, 4});
  // The stream now reports 5 bytes for a request of 4. The reader tests for a count different from
  // what it asked, not just a smaller one, so this ends in the same error as a short read.
  tooMany.ReportExtraBytes(1);
  oxCompilerBIBasicTypes reader(&tooMany, false, false, false);
  std::uint32_t value = 0;
  const auto thrown = test::CatchThrown<oxmiscException>([&] { reader.Read(value); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetErrorCode(), 2018) << "a count larger than asked is no success either";

  SpyStream failing({1, 2, 3, 4});
  failing.ThrowOnRead();
  // The first thing a string read asks for is its size, so the stream throws there. The code 77
  // and its message must arrive unchanged and not be turned into 2018.
  oxCompilerBIBasicTypes failingReader(&failing, true, true, true);
  oxString text;
  const auto passed = test::CatchThrown<oxException>([&] { failingReader.Read(text); });
  ASSERT_NE(passed, nullptr);
  EXPECT_EQ(passed->GetErrorCode(), 77);
  EXPECT_EQ(passed->GetErrorMessage().GetWideString(), L"stream failure");
}

// The reader has no virtual destructor, by design; these subclasses are
// destroyed through their own type only.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4265)  // Virtual functions, no virtual destructor.
#endif

// Records which slot each call reached, then does the base class's work, to
// show that composite reads go through the virtual operations.
class RecordingReader final : public oxCompilerBIBasicTypes {
 public:
  using oxCompilerBIBasicTypes::oxCompilerBIBasicTypes;
  using oxCompilerBIBasicTypes::Read;

  // Slot numbers in the order they were entered, each followed by a space: a compact ReadSize()
  // leaves "18 5 8 10 ".
  std::string log;

  // The qualified Base::Read runs the base body without virtual dispatch; a plain Read(v) would
  // call this override again without end. Calls made inside the base body are still virtual, so
  // they come back to this class and are logged.
  oxBinInputStream& Read(std::uint64_t& v) override {
    return Note("1", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::wstring& v) override {
    return Note("2", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(oxString& v) override {
    return Note("3", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& ReadUInt64(std::uint64_t& v) override {
    return Note("4", [&]() -> oxBinInputStream& { return Base::ReadUInt64(v); });
  }
  oxBinInputStream& ReadSize(std::uint64_t& v) override {
    return Note("5", [&]() -> oxBinInputStream& { return Base::ReadSize(v); });
  }
  oxBinInputStream& Read(std::int64_t& v) override {
    return Note("6", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(long double& v) override {
    return Note("7", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::uint32_t& v) override {
    return Note("8", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(wchar_t& v) override {
    return Note("9", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::uint16_t& v) override {
    return Note("10", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::uint8_t& v) override {
    return Note("11", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::int32_t& v) override {
    return Note("12", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::int16_t& v) override {
    return Note("13", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(std::int8_t& v) override {
    return Note("14", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(char& v) override {
    return Note("15", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(float& v) override {
    return Note("16", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  oxBinInputStream& Read(double& v) override {
    return Note("17", [&]() -> oxBinInputStream& { return Base::Read(v); });
  }
  // Returns a number and not the stream, so it cannot go through Note and writes its log entry
  // itself, before the base call as Note does.
  std::uint64_t ReadSize() override {
    log += "18 ";
    return Base::ReadSize();
  }
  std::uint64_t ReadUInt64() override {
    log += "19 ";
    return Base::ReadUInt64();
  }

 private:
  using Base = oxCompilerBIBasicTypes;
  // Logs first and reads second, so an outer slot stands before the inner ones it calls. The
  // lambdas passed in spell out their return type, since deduction would drop the reference and
  // try to return the stream by value.
  template <typename F>
  oxBinInputStream& Note(const char* slot, F read) {
    log += slot;
    log += ' ';
    return read();
  }
};

// internal::kReaderSlotKinds, from which the fuzzers and misc-dump take the
// widths of what each slot reads, says what each slot reads: one value of its
// form, or for a string a size and one character, under every encoding.
TEST(oxCompilerBIBasicTypes, EachSlotReadsTheFormItsTableNames) {
  using Read = void (*)(oxCompilerBIBasicTypes&);
  // In slot order, so that reads[i] belongs to kReaderSlotKinds[i]; moving an entry would pair a
  // read with the wrong form. The lambdas capture nothing, which lets them convert to plain
  // function pointers.
  const Read reads[] = {
      [](oxCompilerBIBasicTypes& r) {
        std::uint64_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::wstring v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        oxString v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::uint64_t v;
        r.ReadUInt64(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::uint64_t v;
        r.ReadSize(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        // Reaches slot 6 either way: directly where std::int64_t is `long long`, through the
        // template Read where it is `long`.
        long long v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        long double v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::uint32_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        wchar_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::uint16_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::uint8_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::int32_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::int16_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        std::int8_t v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        char v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        float v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) {
        double v;
        r.Read(v);
      },
      [](oxCompilerBIBasicTypes& r) { r.ReadSize(); },
      [](oxCompilerBIBasicTypes& r) { r.ReadUInt64(); },
  };
  // Stops compilation when a virtual operation joins the table without a read here.
  static_assert(sizeof reads / sizeof reads[0] == oxCompilerBIBasicTypes::kSlotCount);
  for (const Flags& flags : test::AllEncodingFlags()) {
    for (std::size_t slot = 0; slot < oxCompilerBIBasicTypes::kSlotCount; ++slot) {
      SCOPED_TRACE(Describe(flags) + ", slot " + std::to_string(slot + 1));
      // Sixteen bytes are enough for the longest read here, an 8-byte size and one 2-byte
      // character.
      Bytes bytes(16, 0x00);
      bytes[0] = 1;  // A string of one character, whatever the size width.
      oxMemoryIOStream stream;
      stream.Attach(bytes.data(), bytes.size());
      // Passes the flags as one object, through the constructor that takes a named encoding.
      oxCompilerBIBasicTypes reader(&stream, flags);
      reads[slot](reader);
      const internal::StoredKind kind = internal::kReaderSlotKinds[slot];
      // For a string kind this is the width of one character, so the width of the size is added. A
      // plain oxString comes to 1 + 4 = 5 bytes, a std::wstring with 64-bit sizes to 2 + 8 = 10.
      std::uint64_t width = internal::StoredWidth(kind, flags);
      if (kind == internal::StoredKind::kStr || kind == internal::StoredKind::kWstr) {
        width += internal::StoredWidth(internal::StoredKind::kSize, flags);
      }
      EXPECT_EQ(stream.GetPosition(), width);
    }
  }
}

TEST(oxCompilerBIBasicTypes, CompositeReadsGoThroughTheVirtualSlots) {
  Bytes bytes(32, 0x00);
  bytes[0] = 1;  // Strings of one character, whatever the size width.
  // `slots` is the log expected from RecordingReader and `streamReads` the counts expected by the
  // stream. The first shows the route through the virtual calls, the second that just the last
  // slot of a chain touches the stream.
  struct Case {
    const char* what;
    Flags flags;
    void (*read)(RecordingReader&);
    const char* slots;
    std::vector<std::uint64_t> streamReads;
  };
  // A compact size shows the longest chain: 18 calls 5, 5 calls 8 because sizes are not 64-bit, 8
  // calls 10 because numbers are compact, and 10 alone reads 2 bytes.
  const Case cases[] = {
      {"u64",
       kPlain,
       [](RecordingReader& r) {
         std::uint64_t v;
         r.Read(v);
       },
       "1 ",
       {8}},
      {"long long",
       kPlain,
       [](RecordingReader& r) {
         long long v;
         r.Read(v);
       },
       "6 ",
       {8}},
      {"ReadUInt64(v)",
       kPlain,
       [](RecordingReader& r) {
         std::uint64_t v;
         r.ReadUInt64(v);
       },
       "4 1 ",
       {8}},
      {"ReadUInt64()", kPlain, [](RecordingReader& r) { r.ReadUInt64(); }, "19 4 1 ", {8}},
      {"size 32",
       kPlain,
       [](RecordingReader& r) {
         std::uint64_t v;
         r.ReadSize(v);
       },
       "5 8 ",
       {4}},
      {"size 16", kCompact, [](RecordingReader& r) { r.ReadSize(); }, "18 5 8 10 ", {2}},
      {"size 64", {true, false, true}, [](RecordingReader& r) { r.ReadSize(); }, "18 5 1 ", {8}},
      {"long double",
       kPlain,
       [](RecordingReader& r) {
         long double v;
         r.Read(v);
       },
       "7 17 ",
       {8}},
      {"compact long double",
       kCompact,
       [](RecordingReader& r) {
         long double v;
         r.Read(v);
       },
       "7 17 16 ",
       {4}},
      {"u32",
       kPlain,
       [](RecordingReader& r) {
         std::uint32_t v;
         r.Read(v);
       },
       "8 ",
       {4}},
      {"i32 compact",
       kCompact,
       [](RecordingReader& r) {
         std::int32_t v;
         r.Read(v);
       },
       "12 13 ",
       {2}},
      {"i32",
       kPlain,
       [](RecordingReader& r) {
         std::int32_t v;
         r.Read(v);
       },
       "12 ",
       {4}},
      {"1-byte types",
       kPlain,
       [](RecordingReader& r) {
         // Three elementary reads in one case: none passes through another slot, so each adds one
         // log entry and one stream request.
         std::uint8_t a;
         std::int8_t b;
         char c;
         r.Read(a);
         r.Read(b);
         r.Read(c);
       },
       "11 14 15 ",
       {1, 1, 1}},
      {"wstring",
       kCompact,
       [](RecordingReader& r) {
         // The size runs through 18, 5, 8 and 10 and the single character through 13, giving two
         // stream requests of 2 bytes.
         std::wstring v;
         r.Read(v);
       },
       "2 18 5 8 10 13 ",
       {2, 2}},
      {"oxString 8",
       kCompact,
       [](RecordingReader& r) {
         // Differs from the wide string in the last step: a 1-byte character goes through slot 11,
         // so the second request is for 1 byte.
         oxString v;
         r.Read(v);
       },
       "3 18 5 8 10 11 ",
       {2, 1}},
      {"oxString 16",
       {true, true, false},
       [](RecordingReader& r) {
         // With 16-bit characters an oxString uses slot 9, whereas a std::wstring uses 13. An
         // override of one of these slots thus affects one kind of string and not the other.
         oxString v;
         r.Read(v);
       },
       "3 18 5 8 10 9 ",
       {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpyStream stream(bytes);
    RecordingReader reader(&stream, c.flags.compactNumbers, c.flags.chars16, c.flags.sizes64);
    c.read(reader);
    EXPECT_EQ(reader.log, c.slots);
    EXPECT_EQ(stream.Requests(), c.streamReads) << "one stream Read per stored value";
  }
}

// Fallback for types that Read does not accept. The defaulted second parameter is void so that it
// matches what std::void_t yields in the specialization.
template <typename T, typename = void>
struct CanRead : std::false_type {};
// Chosen when calling Read with an lvalue of T compiles. When it does not, substitution fails
// quietly and the false case above remains, which lets a test state that a call must not compile.
template <typename T>
struct CanRead<
    T, std::void_t<decltype(std::declval<oxCompilerBIBasicTypes&>().Read(std::declval<T&>()))>>
    : std::true_type {};

// An unscoped enumeration converts to integers, but the conversion makes a temporary, which cannot
// bind to the non-const reference that Read takes.
enum PlainEnum { kPlainValue = 1 };

// These must stay unreadable. An overload taking its argument by value or const reference would
// let such types convert silently, and the result would never reach the caller's variable.
static_assert(!CanRead<bool>::value);
static_assert(!CanRead<char16_t>::value);
static_assert(!CanRead<char32_t>::value);
static_assert(!CanRead<PlainEnum>::value);
static_assert(!CanRead<const int>::value);
// At least one type of each pair is not a fixed-width type on a given host, so these lines also
// cover the template Read.
static_assert(CanRead<long>::value && CanRead<unsigned long>::value);
static_assert(CanRead<long long>::value && CanRead<unsigned long long>::value);

// The slot of the fixed-width integer of `size` bytes and that signedness.
std::string SlotOfInteger(std::size_t size, bool isSigned) {
  // The numbers are the slots as RecordingReader logs them, with the trailing space included.
  // Every size other than 1, 2 and 4 is taken as 8 bytes.
  switch (size) {
    case 1:
      return isSigned ? "14 " : "11 ";
    case 2:
      return isSigned ? "13 " : "10 ";
    case 4:
      return isSigned ? "12 " : "8 ";
    default:
      return isSigned ? "6 " : "1 ";
  }
}

// Every standard integer type is read through the slot of its own size and
// signedness, `long` included (slot 6 or 1 on Linux, 12 or 8 on Windows), so
// an override of that slot sees it and the flags apply as to that slot.
template <typename T>
void CheckStandardIntegerSlot(const char* name) {
  SCOPED_TRACE(name);
  // All bytes differ, so a wrong width or order changes the value. A 4-byte type must give
  // 0x44332211, and an 8-byte one 0x8877665544332211, which is negative when signed.
  const Bytes bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  SpyStream stream(bytes);
  RecordingReader reader(&stream, false, false, false);
  T value = 0;
  EXPECT_EQ(&reader.Read(value), static_cast<oxBinInputStream*>(&stream));
  EXPECT_EQ(reader.log, SlotOfInteger(sizeof(T), std::is_signed_v<T>));
  std::uint64_t stored = 0;
  // Builds the expected value with shifts, independently of the reader's decoding and of the
  // host's byte order.
  for (std::size_t i = 0; i < sizeof(T); ++i) stored |= std::uint64_t{bytes[i]} << (8 * i);
  EXPECT_EQ(value, static_cast<T>(stored));
  EXPECT_EQ(stream.Position(), sizeof(T));

  // The pattern 0xFFFE tells the two ways of widening apart: -2 for a signed 4-byte type and 65534
  // for an unsigned one. The zeros that follow supply the types that still read their full width.
  SpyStream compactStream({0xFE, 0xFF, 0, 0, 0, 0, 0, 0});
  RecordingReader compact(&compactStream, true, false, false);
  T small = 0;
  compact.Read(small);
  // Compact numbers shorten only the 4-byte types, to 2 bytes; types of 1, 2 and 8 bytes keep
  // their size.
  EXPECT_EQ(compactStream.Position(), sizeof(T) == 4 ? 2U : sizeof(T));
  if constexpr (sizeof(T) == 4) {
    EXPECT_EQ(small, std::is_signed_v<T> ? static_cast<T>(-2) : static_cast<T>(0xFFFE));
  }
}

// The generic lambda receives a tag object in place of a value, and decltype(type)::type recovers
// the integer type that the tag stands for.
TEST(oxCompilerBIBasicTypes, EveryStandardIntegerTypeReadsThroughTheSlotOfItsSize) {
  test::ForEachStandardInteger([](auto type, const char* name) {
    CheckStandardIntegerSlot<typename decltype(type)::type>(name);
  });
}

// An override is seen by every composite read: here slot 13 decodes
// byte-swapped, and the wide string read delivers the swapped units.
TEST(oxCompilerBIBasicTypes, OverridesChangeWhatCompositeReadsDeliver) {
  class SwappingReader final : public oxCompilerBIBasicTypes {
   public:
    using oxCompilerBIBasicTypes::oxCompilerBIBasicTypes;
    using oxCompilerBIBasicTypes::Read;
    // Reads the raw unit with the base class's 16-bit read, then swaps its halves. The bytes 00 41
    // decode to 0x4100; the shifts, done in int, give 0x410041 before the cast to 16 bits...
    // leaving 0x0041, the letter A.
    oxBinInputStream& Read(std::int16_t& value) override {
      std::uint16_t raw = 0;
      oxCompilerBIBasicTypes::Read(raw);
      value = static_cast<std::int16_t>(static_cast<std::uint16_t>((raw >> 8) | (raw << 8)));
      return *GetStream();
    }
  };
  SpyStream stream({1, 0, 0, 0, 0x00, 0x41});
  SwappingReader reader(&stream, false, false, false);
  std::wstring text;
  reader.Read(text);
  EXPECT_EQ(text, L"A");
}

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

// A record of every kind of value in the stored forms that `flags` name:
// each 32-bit integer 0x81 0x82 (0x83 0x84), strings "ab" of size 2.
Bytes EveryKindOfValue(const Flags& flags) {
  // Fields must be appended in the order in which ReadEveryKind reads them, as nothing in the data
  // marks where one ends. With the plain flags the record is 63 bytes long, with compact numbers
  // alone 49.
  Bytes b;
  const auto put = [&b](std::initializer_list<std::uint8_t> bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
  };
  const auto putSize = [&](std::uint8_t size) {
    // Same precedence as in the reader: 64-bit sizes win over compact numbers.
    if (flags.sizes64) {
      put({size, 0, 0, 0, 0, 0, 0, 0});
    } else if (flags.compactNumbers) {
      put({size, 0});
    } else {
      put({size, 0, 0, 0});
    }
  };
  // Both branches are calls without a result, so the conditional just selects which form is
  // written. High bits are set in both forms, so the signed field that follows comes out negative.
  flags.compactNumbers ? put({0x81, 0x82}) : put({0x81, 0x82, 0x83, 0x84});  // u32
  flags.compactNumbers ? put({0x85, 0x86}) : put({0x85, 0x86, 0x87, 0x88});  // i32
  // Here u16 is 0x8001, i16 0x9002, u8 0xF3, i8 0x84, char 0x41 and the wchar 0x043A. The leading
  // bits make a mix-up of signed and unsigned widening visible.
  put({0x01, 0x80, 0x02, 0x90, 0xF3, 0x84, 0x41, 0x3A, 0x04});  // u16 i16 u8 i8 char wchar
  put({0xDB, 0x0F, 0x49, 0x40});                                // float
  // A compact double is stored as the float nearest 0.1, so it passes through the rounding; the
  // full form is -1.5.
  flags.compactNumbers ? put({0xCD, 0xCC, 0xCC, 0x3D})
                       : put({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xBF});  // double
  put({1, 2, 3, 4, 5, 6, 7, 0x88, 9, 10, 11, 12, 13, 14, 15, 0x90});             // u64 i64
  putSize(7);                                                                    // ReadSize()
  putSize(2);
  flags.chars16 ? put({'a', 0, 'b', 0}) : put({'a', 'b'});  // oxString
  putSize(2);
  put({'c', 0, 'd', 0});  // std::wstring
  return b;
}

// Reads every kind of value in turn and notes each result, or the failure
// and what the destination held after it, and the stream's position.
std::vector<std::string> ReadEveryKind(oxCompilerBIBasicTypes& reader,
                                       const std::function<std::uint64_t()>& position) {
  std::vector<std::string> notes;
  // An integer's value, a floating-point number's bits, whatever the host's
  // byte order.
  const auto bits = [](const auto& value) {
    using T = std::decay_t<decltype(value)>;
    // Comparing bits and not values keeps +0.0 and -0.0 apart and lets a NaN equal itself. The
    // static_assert stops types whose size differs from the chosen word.
    if constexpr (std::is_floating_point_v<T>) {
      std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> word = 0;
      static_assert(sizeof word == sizeof value);
      std::memcpy(&word, &value, sizeof value);
      return std::to_string(word);
    } else {
      // A negative integer wraps to 2^64 plus its value, so -124 is noted as 18446744073709551492.
      // That is harmless, as the notes are only compared with one another.
      return std::to_string(static_cast<std::uint64_t>(value));
    }
  };
  const auto text = [](const std::wstring& w) {
    std::string codes;
    for (const wchar_t c : w) codes += std::to_string(static_cast<std::uint32_t>(c)) + ",";
    return codes;
  };
  // Set at the first failure, after which nothing more is read: the failed read has used up the
  // remaining bytes, so later fields would have no meaningful start.
  bool ended = false;
  const auto one = [&](auto& destination, const auto& show) {
    if (ended) return;
    try {
      reader.Read(destination);
      // Pairs the value with the position after it: the first note for a plain record is
      // "2223211137 @4", which is 0x84838281 and its 4 bytes.
      notes.push_back(show(destination) + " @" + std::to_string(position()));
    } catch (const oxmiscException& e) {
      notes.push_back("code " + std::to_string(e.GetErrorCode()) + ", left " + show(destination) +
                      " @" + std::to_string(position()));
      ended = true;
    }
  };
  // The numbers start at 7, which is what the note of a failed read must show as left behind.
  std::uint32_t u32 = 7;
  std::int32_t i32 = 7;
  std::uint16_t u16 = 7;
  std::int16_t i16 = 7;
  std::uint8_t u8 = 7;
  std::int8_t i8 = 7;
  char c = 7;
  wchar_t w = 7;
  float f = 7;
  double d = 7;
  std::uint64_t u64 = 7;
  std::int64_t i64 = 7;
  std::uint64_t size = 7;
  oxString name(L"xyz");
  std::wstring wide(L"xyz");
  one(u32, bits);
  one(i32, bits);
  one(u16, bits);
  one(i16, bits);
  one(u8, bits);
  one(i8, bits);
  one(c, bits);
  one(w, bits);
  one(f, bits);
  one(d, bits);
  one(u64, bits);
  one(i64, bits);
  // ReadSize() returns its result and has no destination to show, so it cannot go through `one`
  // and repeats its handling of failures.
  if (!ended) {
    try {
      size = reader.ReadSize();
      notes.push_back(bits(size));
    } catch (const oxmiscException& e) {
      notes.push_back("code " + std::to_string(e.GetErrorCode()));
      ended = true;
    }
  }
  // After a failure a string's length and later characters are unspecified;
  // note only that it failed.
  one(name, [&](const oxString& s) { return ended ? "" : text(s.GetWideString()); });
  one(wide, [&](const std::wstring& s) { return ended ? "" : text(s); });
  return notes;
}

// Over a memory stream the reader's reads and the stream's Read are inlined
// into each other; that must change nothing: every value, every failure, what
// a failed read leaves in its destination, and where the stream stands, for
// every encoding and for data cut short at every byte.
TEST(oxCompilerBIBasicTypes, MemoryStreamsReadLikeAnyOtherStream) {
  for (const Flags& flags : AllFlags()) {
    const Bytes full = EveryKindOfValue(flags);
    // Runs from no data up to and including the whole record, so the last round has no failure. A
    // plain record gives 64 rounds.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
      SCOPED_TRACE(Describe(flags) + " bytes " + std::to_string(cut));
      Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));

      SpyStream spy(bytes);
      oxCompilerBIBasicTypes overSpy(&spy, flags.compactNumbers, flags.chars16, flags.sizes64);
      const auto expected = ReadEveryKind(overSpy, [&] { return spy.Position(); });

      bytes.push_back(0);  // Attach needs memory even for no data.
      oxMemoryIOStream memory;
      // The attached length is `cut`, so the byte appended above lies outside the stream's data
      // and must not be read.
      memory.Attach(bytes.data(), cut);
      oxCompilerBIBasicTypes overMemory(&memory, flags.compactNumbers, flags.chars16,
                                        flags.sizes64);
      // Comparing the two lists covers values, error codes and positions at once, as each is part
      // of the notes.
      EXPECT_EQ(ReadEveryKind(overMemory, [&] { return memory.GetPosition(); }), expected);
    }
  }
}

// The named flags reach the same flag as the bool of the same name: a record
// of every kind of value reads alike both ways under each combination (the
// combinations where two flags differ show a swap).
TEST(oxCompilerBIBasicTypes, NamedFlagsSelectTheSameFormsAsTheBools) {
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    const Bytes bytes = EveryKindOfValue(flags);
    SpyStream byBools(bytes);
    oxCompilerBIBasicTypes bools(&byBools, flags.compactNumbers, flags.chars16, flags.sizes64);
    const auto expected = ReadEveryKind(bools, [&] { return byBools.Position(); });

    SpyStream byName(bytes);
    oxStoredEncoding encoding;
    encoding.compactNumbers = flags.compactNumbers;
    encoding.chars16 = flags.chars16;
    encoding.sizes64 = flags.sizes64;
    oxCompilerBIBasicTypes named(&byName, encoding);
    EXPECT_EQ(ReadEveryKind(named, [&] { return byName.Position(); }), expected);
    // A full read of the record uses it up exactly. This also catches a mistake that both
    // constructors share, which comparing the two lists would not.
    EXPECT_EQ(byName.Position(), bytes.size());
  }
}

// A subclass of the memory stream is read through its own Read, one call per
// stored value and per character, like any other stream.
TEST(oxCompilerBIBasicTypes, MemoryStreamSubclassesAreReadThroughTheirOverride) {
  class CountingStream : public oxMemoryIOStream {
   public:
    using oxMemoryIOStream::Read;
    // Counts the call and then lets the base class do the work, so the values stay those of a
    // plain memory stream and just the route is observed.
    void Read(void* buffer, std::uint64_t& count) override {
      ++mReads;
      oxMemoryIOStream::Read(buffer, count);
    }
    int mReads = 0;
  };
  Bytes bytes = EveryKindOfValue(kPlain);
  CountingStream stream;
  stream.Attach(bytes.data(), bytes.size());
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  const auto notes = ReadEveryKind(reader, [&] { return stream.GetPosition(); });
  // The last field is the wide string "cd", codes 99 and 100, and the position after it is the end
  // of the 63-byte record.
  EXPECT_EQ(notes.back(), "99,100, @" + std::to_string(bytes.size()));
  // Twelve single values, one ReadSize(), and for each of the two strings one size and two
  // characters: 19 calls.
  EXPECT_EQ(stream.mReads, 12 + 1 + (1 + 2) + (1 + 2));
}

// The whole path: a record written into a memory stream, read back in two
// encodings, one reader after another on the same stream.
TEST(oxCompilerBIBasicTypes, ReadsARecordBackFromAMemoryStream) {
  // The first three fields take 19 bytes and are for the plain reader; the remaining 16 are for
  // the reader with all three flags set.
  const Bytes record{
      0x2A, 0x00, 0x00, 0x00,                          // u32 42, plain
      0x03, 0x00, 0x00, 0x00, 0x48, 0x69, 0x21,        // "Hi!", plain, 1-byte chars
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5, plain
      0xFF, 0xFF,                                      // i32 -1, compact
      0xDB, 0x0F, 0x49, 0x40,                          // pi, compact
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // size 1, 64-bit
      0x3A, 0x04,                                      // U+043A, 16-bit char
  };
  oxMemoryIOStream stream(16);
  std::uint64_t count = record.size();
  stream.Write(record.data(), count);
  // Writing leaves the position after the data, so it goes back to the start before the first
  // read.
  stream.SetPosition(0);

  oxCompilerBIBasicTypes plain(&stream, false, false, false);
  std::uint32_t id = 0;
  oxString name;
  double ratio = 0.0;
  plain.Read(id);
  plain.Read(name);
  plain.Read(ratio);
  EXPECT_EQ(id, 42U);
  EXPECT_EQ(name.GetNarrowString(), "Hi!");
  EXPECT_EQ(ratio, 1.5);

  // Starts at byte 19, where the plain reader stopped. No hand-over is needed, since the position
  // belongs to the stream and the readers buffer nothing.
  oxCompilerBIBasicTypes compact(&stream, true, true, true);
  std::int32_t delta = 0;
  double angle = 0.0;
  oxString letter;
  compact.Read(delta);
  compact.Read(angle);
  compact.Read(letter);
  EXPECT_EQ(delta, -1);
  EXPECT_EQ(angle, 3.141593);
  EXPECT_EQ(letter.GetWideString(), L"\u043A");
  // Both readers together consumed the whole record, so the single-byte read that follows has
  // nothing to take and must fail.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());

  std::uint8_t past = 0;
  const auto thrown = test::CatchThrown<oxmiscException>([&] { compact.Read(past); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetErrorCode(), 2018);
}

}  // namespace
}  // namespace misc
