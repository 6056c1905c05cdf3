#include "misc/basictypes/oxBasicTypesWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tests/support/compact_rounding.h"
#include "tests/support/encoding_flags.h"
#include "tests/support/expect_throw.h"

namespace misc {
namespace {

using Bytes = std::vector<std::uint8_t>;

using Flags = test::EncodingFlags;
using test::Describe;

constexpr Flags kPlain{false, false, false};
constexpr Flags kCompact{true, false, false};
constexpr Flags kChars16{false, true, false};
constexpr Flags kSizes64{false, false, true};
constexpr Flags kCompactSizes64{true, false, true};
constexpr Flags kAll{true, true, true};

std::vector<Flags> AllFlags() { return test::AllEncodingFlags(); }

Bytes DataOf(const oxMemoryIOStream& stream) {
  const std::uint8_t* data = stream.GetBuffer();
  return data == nullptr ? Bytes{} : Bytes(data, data + stream.GetSize());
}

using WriteAction = std::function<void(oxBasicTypesWriter&)>;

// The bytes that `write` stores under `flags` into an empty stream.
Bytes Stored(const Flags& flags, const WriteAction& write) {
  oxMemoryIOStream stream(16);
  oxBasicTypesWriter writer(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
  write(writer);
  return DataOf(stream);
}

template <typename T>
WriteAction Put(T value) {
  return [value](oxBasicTypesWriter& w) { w.Write(value); };
}

WriteAction PutSize(std::uint64_t size) {
  return [size](oxBasicTypesWriter& w) { w.WriteSize(size); };
}

double DoubleFromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float FloatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The golden table: the exact stored bytes of chosen values under chosen
// flags. It pins every stored form, so a change of any byte order, width or
// conversion shows here first.
TEST(oxBasicTypesWriter, GoldenBytes) {
  struct Golden {
    const char* what;
    Flags flags;
    WriteAction write;
    Bytes bytes;
  };
  const std::vector<Golden> table = {
      {"u8 0x81", kAll, Put(std::uint8_t{0x81}), {0x81}},
      {"i8 -127", kPlain, Put(std::int8_t{-127}), {0x81}},
      {"char 'A'", kCompact, Put('A'), {0x41}},
      {"u16 0xFF81", kAll, Put(std::uint16_t{0xFF81}), {0x81, 0xFF}},
      {"i16 -2", kPlain, Put(std::int16_t{-2}), {0xFE, 0xFF}},
      {"wchar_t U+00E9", kPlain, Put(L'\u00E9'), {0xE9, 0x00}},
      {"u32 42", kPlain, Put(std::uint32_t{42}), {0x2A, 0, 0, 0}},
      {"u32 513", kPlain, Put(std::uint32_t{513}), {0x01, 0x02, 0, 0}},
      {"u32 65535 compact", kCompact, Put(std::uint32_t{65535}), {0xFF, 0xFF}},
      {"i32 min", kPlain, Put(std::numeric_limits<std::int32_t>::min()), {0, 0, 0, 0x80}},
      {"i32 -1 compact", kCompact, Put(std::int32_t{-1}), {0xFF, 0xFF}},
      {"i32 -32768 compact", kCompact, Put(std::int32_t{-32768}), {0x00, 0x80}},
      {"u64",
       kAll,
       Put(std::uint64_t{0x8807060504030201ULL}),
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88}},
      {"WriteUInt64",
       kCompact,
       [](oxBasicTypesWriter& w) { w.WriteUInt64(0x0102030405060708ULL); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"i64 -2", kPlain, Put(std::int64_t{-2}), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"long long -2", kPlain, Put(-2LL), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"unsigned long long", kPlain, Put(0x8000000000000001ULL), {0x01, 0, 0, 0, 0, 0, 0, 0x80}},
      {"float 1.0", kCompact, Put(1.0F), {0x00, 0x00, 0x80, 0x3F}},
      {"double 1.5", kPlain, Put(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"long double 1.5", kPlain, Put(1.5L), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"double pi compact", kCompact, Put(3.14159265358979), {0xDB, 0x0F, 0x49, 0x40}},
      {"double 0.1 compact", kCompact, Put(0.1), {0xCD, 0xCC, 0xCC, 0x3D}},
      {"double -0.0 compact", kCompact, Put(-0.0), {0x00, 0x00, 0x00, 0x80}},
      {"double inf compact",
       kCompact,
       Put(std::numeric_limits<double>::infinity()),
       {0x00, 0x00, 0x80, 0x7F}},
      {"double -inf compact",
       kCompact,
       Put(-std::numeric_limits<double>::infinity()),
       {0x00, 0x00, 0x80, 0xFF}},
      {"size 5 plain", kPlain, PutSize(5), {0x05, 0, 0, 0}},
      {"size 5 compact", kCompact, PutSize(5), {0x05, 0x00}},
      {"size 1 compact+sizes64", kCompactSizes64, PutSize(1), {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"size max sizes64",
       kSizes64,
       PutSize(~std::uint64_t{0}),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"oxString 1-byte chars",
       kPlain,
       Put(oxString(std::wstring(L"A\u00E9\0", 3))),
       {0x03, 0, 0, 0, 0x41, 0xE9, 0x00}},
      {"oxString 16-bit chars",
       kChars16,
       Put(oxString(L"A\u20AC")),
       {0x02, 0, 0, 0, 0x41, 0x00, 0xAC, 0x20}},
      {"oxString compact size", kCompact, Put(oxString(L"hi")), {0x02, 0x00, 0x68, 0x69}},
      {"oxString empty, 64-bit size", kSizes64, Put(oxString()), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"wstring ignores chars16",
       kPlain,
       Put(std::wstring(L"AB")),
       {0x02, 0, 0, 0, 0x41, 0x00, 0x42, 0x00}},
      {"wchar_t literal as text", kCompact, Put(L"A"), {0x01, 0x00, 0x41}},
  };
  for (const Golden& g : table) {
    SCOPED_TRACE(std::string(g.what) + " " + Describe(g.flags));
    EXPECT_EQ(Stored(g.flags, g.write), g.bytes);
  }
}

// Values with one stored form take the same bytes under every flag; the
// flag-dependent ones change width only with their own flag.
TEST(oxBasicTypesWriter, WidthsFollowOnlyTheirOwnFlag) {
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    EXPECT_EQ(Stored(flags, Put(std::int16_t{1})).size(), 2U);
    EXPECT_EQ(Stored(flags, Put(1.0F)).size(), 4U);
    EXPECT_EQ(Stored(flags, Put(std::int64_t{1})).size(), 8U);
    EXPECT_EQ(Stored(flags, Put(std::int32_t{1})).size(), flags.compactNumbers ? 2U : 4U);
    EXPECT_EQ(Stored(flags, Put(std::uint32_t{1})).size(), flags.compactNumbers ? 2U : 4U);
    EXPECT_EQ(Stored(flags, Put(1.0)).size(), flags.compactNumbers ? 4U : 8U);
    const std::size_t size = flags.sizes64 ? 8U : flags.compactNumbers ? 2U : 4U;
    EXPECT_EQ(Stored(flags, PutSize(1)).size(), size);
    EXPECT_EQ(Stored(flags, Put(oxString(L"abc"))).size(), size + (flags.chars16 ? 6U : 3U));
    EXPECT_EQ(Stored(flags, Put(std::wstring(L"abc"))).size(), size + 6U);
  }
}

// A stream that records every Write and can be told to throw.
class SpyOutput : public oxBinOutputStream {
 public:
  void Write(const void* buffer, std::uint64_t& count) override {
    mCounts.push_back(count);
    if (mThrow) throw oxException(77, L"sink failure", nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    mBytes.insert(mBytes.end(), bytes, bytes + count);
  }
  void Flush() override { ++mFlushes; }

  std::vector<std::uint64_t> mCounts;
  Bytes mBytes;
  int mFlushes = 0;
  bool mThrow = false;
};

TEST(oxBasicTypesWriter, EachValueIsOneStreamWriteAndReturnsTheStream) {
  SpyOutput spy;
  oxBasicTypesWriter writer(&spy, false, true, false);
  EXPECT_EQ(&writer.Write(oxString(L"four")), static_cast<oxBinOutputStream*>(&spy));
  EXPECT_EQ(&writer.Write(std::wstring(L"xy")), static_cast<oxBinOutputStream*>(&spy));
  EXPECT_EQ(&writer.Write(2.0), static_cast<oxBinOutputStream*>(&spy));
  EXPECT_EQ(&writer.WriteSize(3), static_cast<oxBinOutputStream*>(&spy));
  EXPECT_EQ(&writer.Write(std::uint8_t{1}), static_cast<oxBinOutputStream*>(&spy));
  EXPECT_EQ(spy.mCounts, (std::vector<std::uint64_t>{4 + 8, 4 + 4, 8, 4, 1}));
  EXPECT_EQ(spy.mBytes.size(), 12U + 8U + 8U + 4U + 1U);
  EXPECT_EQ(spy.mFlushes, 0) << "the writer leaves flushing to its caller";
  EXPECT_EQ(writer.GetStream(), &spy);
}

// Several writers with different flags take turns on one stream, and readers
// with the same flags read the values back in turn.
TEST(oxBasicTypesWriter, WritersWithDifferentFlagsShareAStream) {
  oxMemoryIOStream stream(8);
  oxBasicTypesWriter compact(&stream, true, false, false);
  oxBasicTypesWriter full(&stream, false, true, true);
  compact.Write(std::int32_t{-5});
  full.Write(std::int32_t{-5});
  compact.Write(oxString(L"ab"));
  full.Write(oxString(L"ab"));
  EXPECT_EQ(stream.GetSize(), 2U + 4U + (2U + 2U) + (8U + 4U));

  stream.SetPosition(0);
  oxCompilerBIBasicTypes compactReader(&stream, true, false, false);
  oxCompilerBIBasicTypes fullReader(&stream, false, true, true);
  std::int32_t a = 0;
  std::int32_t b = 0;
  oxString s;
  oxString t;
  compactReader.Read(a);
  fullReader.Read(b);
  compactReader.Read(s);
  fullReader.Read(t);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, -5);
  EXPECT_EQ(s.GetWideString(), L"ab");
  EXPECT_EQ(t.GetWideString(), L"ab");
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

// ---- Refusals ----------------------------------------------------------------

struct Refusal {
  const char* what;
  Flags flags;
  WriteAction write;
  std::int32_t code;
};

// Each refused value raises its code and leaves the stream exactly as it was:
// a stream that already holds data, with its position in the middle, so that
// an overwrite or an append would both show.
void CheckRefusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + Describe(c.flags));
    oxMemoryIOStream stream(64);
    const Bytes before{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::uint64_t count = before.size();
    stream.Write(before.data(), count);
    stream.SetPosition(4);
    const std::uint64_t capacity = stream.GetCapacity();

    oxBasicTypesWriter writer(&stream, c.flags.compactNumbers, c.flags.chars16, c.flags.sizes64);
    auto thrown = test::CatchThrown<oxmiscException>([&] { c.write(writer); });
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->GetErrorCode(), c.code);
    EXPECT_EQ(thrown->GetErrorMessage().GetWideString(), GetCatalogueMessage(c.code));
    EXPECT_TRUE(thrown->GetErrorHistory().empty());
    EXPECT_EQ(DataOf(stream), before);
    EXPECT_EQ(stream.GetPosition(), 4U);
    EXPECT_EQ(stream.GetCapacity(), capacity);
  }
}

// Accepted values at the same boundaries, to show the refusals start exactly
// one step past the range.
void CheckAccepted(const std::vector<std::pair<Flags, WriteAction>>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("accepted case " + std::to_string(i) + " " + Describe(cases[i].first));
    EXPECT_FALSE(Stored(cases[i].first, cases[i].second).empty());
  }
}

TEST(oxBasicTypesWriter, CompactIntegersOutside16BitsAreRefused) {
  constexpr std::int32_t kRange = error::kValueOutOfRange;
  CheckRefusals({
      {"i32 32768", kCompact, Put(std::int32_t{32768}), kRange},
      {"i32 -32769", kCompact, Put(std::int32_t{-32769}), kRange},
      {"i32 max", kCompact, Put(std::numeric_limits<std::int32_t>::max()), kRange},
      {"i32 min", kAll, Put(std::numeric_limits<std::int32_t>::min()), kRange},
      {"u32 65536", kCompact, Put(std::uint32_t{65536}), kRange},
      {"u32 max", kAll, Put(std::numeric_limits<std::uint32_t>::max()), kRange},
  });
  CheckAccepted({{kCompact, Put(std::int32_t{32767})},
                 {kCompact, Put(std::int32_t{-32768})},
                 {kCompact, Put(std::uint32_t{65535})},
                 {kPlain, Put(std::numeric_limits<std::int32_t>::min())},
                 {kPlain, Put(std::numeric_limits<std::uint32_t>::max())}});
}

TEST(oxBasicTypesWriter, SizesBeyondTheirWidthAreRefusedWith2157) {
  constexpr std::int32_t kSize = error::kConversion64To32BitFailed;
  std::vector<Refusal> refusals = {
      {"size 2^16 compact", kCompact, PutSize(0x10000), kSize},
      {"size 2^32 plain", kPlain, PutSize(0x100000000ULL), kSize},
      {"size max plain", kChars16, PutSize(~std::uint64_t{0}), kSize},
      {"size 2^32 compact", kCompact, PutSize(0x100000000ULL), kSize},
      {"oxString of 2^16 units, compact", kCompact, Put(oxString(std::wstring(0x10000, L'a'))),
       kSize},
      {"wstring of 2^16 units, compact", kCompact, Put(std::wstring(0x10000, L'a')), kSize},
  };
  CheckRefusals(refusals);
  CheckAccepted({{kCompact, PutSize(0xFFFF)},
                 {kPlain, PutSize(0xFFFFFFFFULL)},
                 {kCompactSizes64, PutSize(0x10000)},
                 {kCompact, Put(oxString(std::wstring(0xFFFF, L'a')))}});
}

TEST(oxBasicTypesWriter, CodeUnitsBeyondTheirWidthAreRefused) {
  constexpr std::int32_t kRange = error::kValueOutOfRange;
  // The bad unit comes last, so a writer that streamed units before checking
  // them all would leave the size and the good units behind.
  std::vector<Refusal> refusals = {
      {"U+0100 in 1-byte chars", kPlain, Put(oxString(L"ok\u0100")), kRange},
      {"U+20AC in 1-byte chars", kCompactSizes64, Put(oxString(L"\u20AC")), kRange},
  };
  // Where wchar_t is wider than 16 bits or signed, a unit can lie outside
  // what 16 bits store; on other hosts there is no such value to refuse.
  if constexpr (sizeof(wchar_t) > 2) {
    const auto wide = static_cast<wchar_t>(0x10000);
    refusals.push_back(
        {"0x10000 in 16-bit chars", kChars16, Put(oxString(std::wstring(L"ok") + wide)), kRange});
    refusals.push_back({"0x10000 in wstring", kPlain, Put(std::wstring(L"ok") + wide), kRange});
    refusals.push_back({"0x10000 as wchar_t", kPlain, Put(wide), kRange});
  }
  if constexpr (std::is_signed_v<wchar_t>) {
    const auto negative = static_cast<wchar_t>(-1);
    refusals.push_back(
        {"-1 in 1-byte chars", kPlain, Put(oxString(std::wstring(1, negative))), kRange});
    refusals.push_back({"-1 in wstring", kAll, Put(std::wstring(1, negative)), kRange});
    refusals.push_back({"-1 as wchar_t", kPlain, Put(negative), kRange});
  }
  CheckRefusals(refusals);
  CheckAccepted({{kPlain, Put(oxString(L"\u00FF"))},
                 {kChars16, Put(oxString(L"\uFFFF"))},
                 {kPlain, Put(std::wstring(L"\uFFFF"))},
                 {kPlain, Put(L'\uFFFF')}});
  EXPECT_EQ(Stored(kChars16, Put(oxString(L"\uFFFF"))), (Bytes{1, 0, 0, 0, 0xFF, 0xFF}));
}

// A narrowing that overflows is refused only where round to nearest gives an
// infinity: from the largest finite number plus half its last place on (the
// tie included, since that number's last bit is odd). Below that bound the
// largest finite number is stored. Each boundary is checked one step of the
// wider type either side, so a bound off by one place, a `>` for a `>=` or a
// refusal of everything above the largest finite number shows.
TEST(oxBasicTypesWriter, OnlyValuesThatRoundToInfinityAreRefused) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto floatMax = static_cast<double>(std::numeric_limits<float>::max());
  const double floatBound = 0x1.ffffffp127;  // 2^128 - 2^103
  const double doubleMax = std::numeric_limits<double>::max();
  const Bytes floatMaxBytes{0xFF, 0xFF, 0x7F, 0x7F};
  const Bytes minusFloatMaxBytes{0xFF, 0xFF, 0x7F, 0xFF};
  const Bytes doubleMaxBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F};
  const Bytes minusDoubleMaxBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF};

  struct Accepted {
    const char* what;
    Flags flags;
    WriteAction write;
    Bytes bytes;
  };
  std::vector<Accepted> accepted = {
      {"float max", kCompact, Put(floatMax), floatMaxBytes},
      {"one step above float max", kCompact, Put(std::nextafter(floatMax, kInf)), floatMaxBytes},
      {"one step below the bound", kCompact, Put(std::nextafter(floatBound, 0.0)), floatMaxBytes},
      {"one step below minus the bound", kCompact, Put(-std::nextafter(floatBound, 0.0)),
       minusFloatMaxBytes},
      {"long double one step below the bound, compact", kCompact,
       Put(static_cast<long double>(std::nextafter(floatBound, 0.0))), floatMaxBytes},
      {"double max, full form", kPlain, Put(doubleMax), doubleMaxBytes},
      {"long double double max, full form", kPlain, Put(static_cast<long double>(doubleMax)),
       doubleMaxBytes},
      {"long double minus double max, full form", kSizes64,
       Put(-static_cast<long double>(doubleMax)), minusDoubleMaxBytes},
      {"infinity", kCompact, Put(kInf), {0x00, 0x00, 0x80, 0x7F}},
      {"long double infinity",
       kPlain,
       Put(std::numeric_limits<long double>::infinity()),
       {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
      {"tiny, nearest float zero", kCompact, Put(1e-50), {0, 0, 0, 0}},
  };
  constexpr std::int32_t kRange = error::kValueOutOfRange;
  std::vector<Refusal> refused = {
      {"the bound", kCompact, Put(floatBound), kRange},
      {"minus the bound", kAll, Put(-floatBound), kRange},
      {"one step above the bound", kCompact, Put(std::nextafter(floatBound, kInf)), kRange},
      {"double max, compact", kCompact, Put(doubleMax), kRange},
      {"long double at the bound, compact", kCompact, Put(static_cast<long double>(floatBound)),
       kRange},
  };
  // Where long double is wider than double, the same boundary one level up.
  if (std::numeric_limits<long double>::max_exponent > std::numeric_limits<double>::max_exponent) {
    const auto longMax = static_cast<long double>(doubleMax);
    const long double longBound = longMax + std::ldexp(1.0L, 970);  // 2^1024 - 2^970
    const long double longInf = std::numeric_limits<long double>::infinity();
    accepted.push_back({"long double one step above double max", kPlain,
                        Put(std::nextafterl(longMax, longInf)), doubleMaxBytes});
    accepted.push_back({"long double one step below the double bound", kPlain,
                        Put(std::nextafterl(longBound, 0.0L)), doubleMaxBytes});
    accepted.push_back({"minus long double one step below the double bound", kChars16,
                        Put(-std::nextafterl(longBound, 0.0L)), minusDoubleMaxBytes});
    refused.push_back({"long double at the double bound", kPlain, Put(longBound), kRange});
    refused.push_back({"minus long double at the double bound", kSizes64, Put(-longBound), kRange});
    refused.push_back({"long double one step above the double bound", kPlain,
                       Put(std::nextafterl(longBound, longInf)), kRange});
    refused.push_back(
        {"long double max", kPlain, Put(std::numeric_limits<long double>::max()), kRange});
  }
  for (const Accepted& a : accepted) {
    SCOPED_TRACE(std::string(a.what) + " " + Describe(a.flags));
    EXPECT_EQ(Stored(a.flags, a.write), a.bytes);
  }
  CheckRefusals(refused);

  const Bytes nan = Stored(kCompact, Put(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_EQ(nan.size(), 4U);
  EXPECT_TRUE(
      std::isnan(FloatFromBits(std::uint32_t{nan[0]} | (std::uint32_t{nan[1]} << 8) |
                               (std::uint32_t{nan[2]} << 16) | (std::uint32_t{nan[3]} << 24))));
}

// ---- Which types have a stored form --------------------------------------------

template <typename T, typename = void>
struct CanWrite : std::false_type {};
template <typename T>
struct CanWrite<T,
                std::void_t<decltype(std::declval<oxBasicTypesWriter&>().Write(std::declval<T>()))>>
    : std::true_type {};

enum PlainEnum { kPlainValue = 1 };
enum class ScopedEnum : std::uint8_t { kValue = 1 };

// bool and the other types without a stored form would otherwise reach an
// integer overload by promotion (bool, char16_t and a plain enum to int, so
// Write(true) stored 4 bytes) or a null pointer the C-string overload.
static_assert(!CanWrite<bool>::value);
static_assert(!CanWrite<char16_t>::value);
static_assert(!CanWrite<char32_t>::value);
static_assert(!CanWrite<PlainEnum>::value);
static_assert(!CanWrite<ScopedEnum>::value);
static_assert(!CanWrite<std::nullptr_t>::value);
static_assert(CanWrite<long>::value && CanWrite<unsigned long>::value);
static_assert(CanWrite<long long>::value && CanWrite<unsigned long long>::value);
static_assert(CanWrite<const wchar_t*>::value && CanWrite<const char*>::value);

// The bytes 11 22 33 ... 88, cut to the first `size`.
Bytes CountingBytes(std::size_t size) {
  Bytes bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(0x11 * (i + 1)));
  return bytes;
}

// Every standard integer type takes the form of its own size and signedness,
// `long` included (8 bytes on Linux, 4 on Windows), and reads back through
// Read of the same type. A 4-byte type is a 32-bit integer, so compact numbers
// store it in 2 bytes and refuse what does not fit 16 bits.
template <typename T>
void CheckStandardInteger(const char* name) {
  SCOPED_TRACE(name);
  const auto value = static_cast<T>(0x8877665544332211ULL);
  EXPECT_EQ(Stored(kPlain, Put(value)), CountingBytes(sizeof(T)));

  const T small = std::is_signed_v<T> ? static_cast<T>(-2) : static_cast<T>(0x1234);
  const Bytes compact = Stored(kCompact, Put(small));
  EXPECT_EQ(compact.size(), sizeof(T) == 4 ? 2U : sizeof(T));
  if constexpr (sizeof(T) == 4) {
    CheckRefusals({{"outside 16 bits", kCompact, Put(value), error::kValueOutOfRange}});
  }

  oxMemoryIOStream stream(16);
  oxBasicTypesWriter writer(&stream, false, false, false);
  writer.Write(value);
  writer.Write(small);
  stream.SetPosition(0);
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  T first = 0;
  T second = 0;
  reader.Read(first);
  reader.Read(second);
  EXPECT_EQ(first, value);
  EXPECT_EQ(second, small);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(oxBasicTypesWriter, EveryStandardIntegerTypeTakesTheFormOfItsSize) {
  test::ForEachStandardInteger([](auto type, const char* name) {
    CheckStandardInteger<typename decltype(type)::type>(name);
  });
}

// The named flags reach the same flag as the bool of the same name: every
// kind of value, written under each combination both ways, gives the same
// bytes (the combinations where two flags differ show a swap).
TEST(oxBasicTypesWriter, NamedFlagsSelectTheSameFormsAsTheBools) {
  const auto writeAll = [](oxBasicTypesWriter& w) {
    w.Write(std::int32_t{-3});
    w.Write(std::uint32_t{7});
    w.Write(2.5);
    w.WriteSize(9);
    w.Write(oxString(L"ab"));
    w.Write(std::wstring(L"c"));
  };
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    oxMemoryIOStream named(16);
    oxStoredEncoding encoding;
    encoding.compactNumbers = flags.compactNumbers;
    encoding.chars16 = flags.chars16;
    encoding.sizes64 = flags.sizes64;
    oxBasicTypesWriter byName(&named, encoding);
    writeAll(byName);
    EXPECT_EQ(DataOf(named), Stored(flags, writeAll));
  }
  oxMemoryIOStream empty(16);
  oxBasicTypesWriter defaults(&empty, oxStoredEncoding{});
  defaults.WriteSize(1);
  EXPECT_EQ(DataOf(empty), (Bytes{1, 0, 0, 0})) << "every flag clear by default";
}

// ---- The stream's own failures -------------------------------------------------

TEST(oxBasicTypesWriter, StreamExceptionsPassUnchangedAndLeaveNothingBehind) {
  std::uint8_t memory[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  oxMemoryIOStream stream;
  stream.Attach(memory, sizeof memory);
  stream.SetPosition(1);
  oxBasicTypesWriter writer(&stream, false, false, false);
  // 5 bytes of room: the 4-byte size would fit, the size and the 3 characters do not.
  auto thrown = test::CatchThrown<oxException>([&] { writer.Write(oxString(L"abc")); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetErrorCode(), 0);
  EXPECT_EQ(thrown->GetErrorMessage().GetWideString(),
            L"oxMemoryIOStream::Write -> Attempt to write beyond attached memory!");
  EXPECT_EQ(Bytes(memory, memory + 6), Bytes(6, 0xAA)) << "not even the size was written";
  EXPECT_EQ(stream.GetPosition(), 1U);

  // A value that fits goes in; the next one that does not is refused whole.
  writer.Write(std::uint32_t{0x04030201});
  EXPECT_EQ(Bytes(memory, memory + 6), (Bytes{0xAA, 0x01, 0x02, 0x03, 0x04, 0xAA}));
  EXPECT_NE(test::CatchThrown<oxException>([&] { writer.Write(std::uint16_t{7}); }), nullptr);
  EXPECT_EQ(memory[5], 0xAA);

  SpyOutput spy;
  spy.mThrow = true;
  oxBasicTypesWriter spyWriter(&spy, true, true, true);
  auto own = test::CatchThrown<oxException>([&] { spyWriter.Write(1.0); });
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetErrorCode(), 77);
  EXPECT_EQ(own->GetErrorMessage().GetWideString(), L"sink failure");
  EXPECT_TRUE(own->GetErrorHistory().empty()) << "the writer adds nothing to the stream's error";
}

// ---- Round trip ------------------------------------------------------------------

struct SizeValue {
  std::uint64_t size;
};
struct UInt64Value {
  std::uint64_t value;
};

using Value = std::variant<std::uint8_t, std::int8_t, char, std::uint16_t, std::int16_t, wchar_t,
                           std::uint32_t, std::int32_t, std::uint64_t, std::int64_t, float, double,
                           long double, SizeValue, UInt64Value, oxString, std::wstring>;

bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Generates values that every stored form under `flags` can hold, with a bias
// toward the edges of each range, where width mistakes show.
class ValueSource {
 public:
  ValueSource(std::uint64_t seed, const Flags& flags) : mRandom(seed), mFlags(flags) {}

  Value Next() {
    switch (Pick(std::variant_size_v<Value>)) {
      case 0:
        return static_cast<std::uint8_t>(Bits());
      case 1:
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(Bits()));
      case 2:
        return static_cast<char>(static_cast<std::uint8_t>(Bits()));
      case 3:
        return static_cast<std::uint16_t>(Bits());
      case 4:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(Bits()));
      case 5:
        return static_cast<wchar_t>(static_cast<std::uint16_t>(Bits()));
      case 6:
        return mFlags.compactNumbers
                   ? static_cast<std::uint32_t>(static_cast<std::uint16_t>(Bits()))
                   : static_cast<std::uint32_t>(Bits());
      case 7:
        return mFlags.compactNumbers
                   ? static_cast<std::int32_t>(
                         static_cast<std::int16_t>(static_cast<std::uint16_t>(Bits())))
                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(Bits()));
      case 8:
        return Bits();
      case 9:
        return static_cast<std::int64_t>(Bits());
      case 10:
        return FloatFromBits(static_cast<std::uint32_t>(Bits()));
      case 11:
        return Double();
      case 12:
        return static_cast<long double>(Double());
      case 13:
        return SizeValue{Size()};
      case 14:
        return UInt64Value{Bits()};
      case 15:
        return oxString(Text(mFlags.chars16 ? 0xFFFF : 0xFF));
      default:
        return Text(0xFFFF);
    }
  }

 private:
  std::uint64_t Pick(std::uint64_t n) { return mRandom() % n; }

  // Random bits, or often a value at the edge of a range: 0, all ones, or one
  // past a power of two either way.
  std::uint64_t Bits() {
    switch (Pick(4)) {
      case 0: {
        const std::uint64_t power = std::uint64_t{1} << Pick(64);
        return power + Pick(3) - 1;
      }
      case 1:
        return Pick(2) == 0 ? 0 : ~std::uint64_t{0};
      default:
        return mRandom();
    }
  }

  double Double() {
    if (!mFlags.compactNumbers) return DoubleFromBits(Bits());  // Any pattern, NaNs included.
    switch (Pick(4)) {
      case 0:
        return static_cast<double>(FloatFromBits(static_cast<std::uint32_t>(Bits())));
      case 1: {  // Within the float range, not necessarily a float.
        const double max = static_cast<double>(std::numeric_limits<float>::max());
        const double d = DoubleFromBits(Bits());
        return std::isfinite(d) && std::fabs(d) > max ? std::fmod(d, max) : d;
      }
      default:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(mRandom);
    }
  }

  std::uint64_t Size() {
    const std::uint64_t bits = Bits();
    const std::size_t width = internal::StoredWidth(internal::StoredKind::kSize, mFlags);
    return width >= 8 ? bits : bits & ((std::uint64_t{1} << (8 * width)) - 1);
  }

  std::wstring Text(std::uint32_t maxUnit) {
    std::wstring text(static_cast<std::size_t>(Pick(12)), L'\0');
    for (wchar_t& unit : text) {
      unit = static_cast<wchar_t>(Pick(3) == 0 ? static_cast<std::uint32_t>(Pick(2)) * maxUnit
                                               : static_cast<std::uint32_t>(Pick(maxUnit + 1)));
    }
    return text;
  }

  std::mt19937_64 mRandom;
  Flags mFlags;
};

void WriteValue(oxBasicTypesWriter& writer, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SizeValue>) {
          writer.WriteSize(v.size);
        } else if constexpr (std::is_same_v<T, UInt64Value>) {
          writer.WriteUInt64(v.value);
        } else {
          writer.Write(v);
        }
      },
      value);
}

// Reads a value of the same alternative as `expected` and checks it.
void CheckReadBack(oxCompilerBIBasicTypes& reader, const Value& expected, const Flags& flags) {
  std::visit(
      [&](const auto& want) {
        using T = std::decay_t<decltype(want)>;
        if constexpr (std::is_same_v<T, SizeValue>) {
          EXPECT_EQ(reader.ReadSize(), want.size);
        } else if constexpr (std::is_same_v<T, UInt64Value>) {
          EXPECT_EQ(reader.ReadUInt64(), want.value);
        } else if constexpr (std::is_same_v<T, float>) {
          float got = 0;
          reader.Read(got);
          EXPECT_TRUE(SameDouble(static_cast<double>(got), static_cast<double>(want)));
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, long double>) {
          T got = 0;
          reader.Read(got);
          const auto asDouble = static_cast<double>(want);
          const double expect = flags.compactNumbers
                                    ? test::ReferenceCompactRounding(static_cast<float>(asDouble))
                                    : asDouble;
          EXPECT_TRUE(SameDouble(static_cast<double>(got), expect))
              << "wrote " << asDouble << ", read " << static_cast<double>(got);
        } else if constexpr (std::is_same_v<T, oxString>) {
          oxString got;
          reader.Read(got);
          EXPECT_EQ(got.GetWideString(), want.GetWideString());
        } else {
          T got{};
          reader.Read(got);
          EXPECT_EQ(got, want);
        }
      },
      expected);
}

// For every flag combination, a long run of generated values is written and
// read back by a reader with the same flags: each value comes back (compact
// doubles as the reader rounds them), and the reader ends exactly at the end
// of the data, so every stored width matched.
TEST(oxBasicTypesWriter, RoundTripsGeneratedValuesUnderEveryFlagCombination) {
  constexpr int kValues = 3000;
  for (const Flags& flags : AllFlags()) {
    SCOPED_TRACE(Describe(flags));
    const std::uint64_t seed = 0x5EED0000ULL + (flags.compactNumbers ? 1U : 0U) +
                               (flags.chars16 ? 2U : 0U) + (flags.sizes64 ? 4U : 0U);
    ValueSource source(seed, flags);
    std::vector<Value> values;
    for (int i = 0; i < kValues; ++i) values.push_back(source.Next());

    oxMemoryIOStream stream(4096);
    oxBasicTypesWriter writer(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
    for (const Value& value : values) WriteValue(writer, value);

    stream.SetPosition(0);
    oxCompilerBIBasicTypes reader(&stream, flags.compactNumbers, flags.chars16, flags.sizes64);
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("value " + std::to_string(i) + ", alternative " +
                   std::to_string(values[i].index()));
      CheckReadBack(reader, values[i], flags);
      if (::testing::Test::HasFailure()) return;  // One clear failure, not thousands.
    }
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  }
}

}  // namespace
}  // namespace misc
