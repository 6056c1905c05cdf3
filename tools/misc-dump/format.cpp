#include "tools/misc-dump/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "misc/basictypes/oxStoredEncoding.h"

// Speed: a record is formatted straight into the caller's buffer, with no
// stream and no temporary string per field: the buffer is grown once per
// record by a bound on what the record can take, each field's label is
// copied as one fixed-size block made once per layout, integers are written
// in blocks of eight digits two at a time, floats of a few decimals by an
// exact check of their decimal (others by to_chars), and the buffer is cut
// back to what was written.

namespace misc::dump {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The most characters one value can take: an integer or a float, or a
// string of `units` code units each escaped in the longest form,
// "\u{XXXXXX}", with its quotes. Floats take at most 25 (plain) and the
// strings "-inf" quoted less.
constexpr std::size_t kNumberBound = 32;
constexpr std::size_t kUnitBound = 10;

std::size_t ValueBound(const Value& value) {
  if (value.index() < 4) return kNumberBound;  // The integers and floats, first in Value.
  if (const auto* text = std::get_if<std::wstring>(&value)) return 2 + kUnitBound * text->size();
  if (const auto* bytes = std::get_if<std::string>(&value)) return 2 + 2 * bytes->size();
  return kNumberBound;
}

char* WriteHex(char* to, std::uint32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    to[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return to + digits;
}

// "00" to "99": the decimal digits of an integer are written two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* WritePair(char* to, std::uint32_t value) {  // value < 100
  std::memcpy(to, kDigitPairs + static_cast<std::size_t>(value) * 2, 2);
  return to + 2;
}

// Exactly four digits of `value` < 10000, leading zeros included.
char* WriteFour(char* to, std::uint32_t value) {
  return WritePair(WritePair(to, value / 100), value % 100);
}

// Exactly eight digits of `value` < 10^8: two independent halves, so that
// their divisions overlap instead of waiting on each other.
char* WriteEight(char* to, std::uint32_t value) {
  return WriteFour(WriteFour(to, value / 10000), value % 10000);
}

// The digits of `value` < 10000, no leading zero.
char* WriteUpToFour(char* to, std::uint32_t value) {
  if (value < 10) {
    *to = static_cast<char>('0' + value);
    return to + 1;
  }
  if (value < 100) return WritePair(to, value);
  if (value < 1000) {
    *to = static_cast<char>('0' + value / 100);
    return WritePair(to + 1, value % 100);
  }
  return WriteFour(to, value);
}

// The digits of `value` < 10^8, no leading zero.
char* WriteUpToEight(char* to, std::uint32_t value) {
  if (value < 10000) return WriteUpToFour(to, value);
  return WriteFour(WriteUpToFour(to, value / 10000), value % 10000);
}

// The same digits as std::to_chars, which the standard library does not
// inline: a call per field was most of the time of an integer column. The
// value is cut into blocks of eight digits in 32-bit arithmetic, and each
// block into pairs taken from a table.
char* WriteDigitsOf(char* to, std::uint64_t value) {
  constexpr std::uint64_t kE8 = 100000000;
  if (value < kE8) return WriteUpToEight(to, static_cast<std::uint32_t>(value));
  if (value < kE8 * kE8) {
    to = WriteUpToEight(to, static_cast<std::uint32_t>(value / kE8));
    return WriteEight(to, static_cast<std::uint32_t>(value % kE8));
  }
  to = WriteUpToFour(to, static_cast<std::uint32_t>(value / (kE8 * kE8)));  // At most 1844.
  const std::uint64_t rest = value % (kE8 * kE8);
  to = WriteEight(to, static_cast<std::uint32_t>(rest / kE8));
  return WriteEight(to, static_cast<std::uint32_t>(rest % kE8));
}

// Exactly `count` digits of `value` < 10^count, leading zeros included,
// written from the last pair back.
char* WriteDigits(char* to, std::uint32_t value, int count) {
  char* const end = to + count;
  char* at = end;
  for (; at - to >= 2; at -= 2) {
    WritePair(at - 2, value % 100);
    value /= 100;
  }
  if (at != to) *to = static_cast<char>('0' + value);
  return end;
}

// WriteDigitsOf, with a single digit written in place: the counts, levels
// and whole parts that logs mostly hold need no call (the DumpProcess/text
// row).
inline char* WriteUnsigned(char* to, std::uint64_t value) {
  if (value < 10) {
    *to = static_cast<char>('0' + value);
    return to + 1;
  }
  return WriteDigitsOf(to, value);
}

char* WriteInteger(char* to, std::uint64_t value) { return WriteUnsigned(to, value); }

char* WriteInteger(char* to, std::int64_t value) {
  if (value >= 0) return WriteUnsigned(to, static_cast<std::uint64_t>(value));
  *to++ = '-';
  // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
  return WriteUnsigned(to, 0 - static_cast<std::uint64_t>(value));
}

char* WriteLiteral(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// The plain notation is used for decimal exponents in [kLowestPlain,
// kHighestPlain]: numbers that people read as written, up to the twenty
// digits of the largest integers, as JavaScript and JSON tools print them.
constexpr int kLowestPlain = -6;
constexpr int kHighestPlain = 20;

// Writes `value` in plain notation from its shortest scientific form
// `digits` (the significant digits without the point) and `exponent`:
// the digits with the point moved, or with zeros before or after them.
char* WritePlain(char* to, bool negative, const char* digits, std::size_t count, int exponent) {
  if (negative) *to++ = '-';
  if (exponent < 0) {
    to = WriteLiteral(to, "0.");
    for (int i = -1; i > exponent; --i) *to++ = '0';
    std::memcpy(to, digits, count);
    return to + count;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;  // Digits before the point.
  if (count <= whole) {
    std::memcpy(to, digits, count);
    to += count;
    for (std::size_t i = count; i < whole; ++i) *to++ = '0';
    return to;
  }
  std::memcpy(to, digits, whole);
  to += whole;
  *to++ = '.';
  std::memcpy(to, digits + whole, count - whole);
  return to + (count - whole);
}

// The shortest decimal of a value that a few decimal places write exactly
// (0.25, 3.14159, -0.001, 1234.5: what logs mostly hold), found without
// to_chars, which costs several times more. For k decimals the candidate is
// m = round(value * 10^k), taken when m / 10^k, a correctly rounded
// division of two exact numbers, gives the value back: then the text of m
// with k decimals reads back to the value, and the fewest k that works
// gives the fewest digits. Below kLimit (10^15 for a double, 10^6 for a
// float) the rounded product is within a quarter of m, so m is the only
// candidate at that k and the product finds it: the digits are those of
// to_chars' shortest form. Returns null where it does not apply (too large,
// too many digits, or an exponent below the plain range); the caller then
// uses to_chars.
//
// Only the candidate of the most decimals K that stays below kLimit is
// tried: when some k <= K works with m, the candidate at K is m * 10^(K-k)
// (the same number, so it works too, and the only one there), and when the
// one at K works, each trailing zero of its digits taken off gives the
// candidate of one decimal fewer, which works for the same reason. So the
// fewest decimals are K less the trailing zeros, and when the candidate at
// K fails, none of fewer decimals works: one multiplication and one
// division per value instead of one each per k (the DumpProcess/text row).
template <typename Float>
char* WriteShortDecimal(char* to, Float value) {
  constexpr bool kDouble = std::numeric_limits<Float>::digits > 24;
  constexpr Float kLimit = kDouble ? static_cast<Float>(1e15) : static_cast<Float>(1e6);
  // Up to nine decimals (six in a float): a value with more, a double of
  // full precision say, goes to to_chars.
  constexpr int kMostDecimals = kDouble ? 9 : 6;
  // Exact in a float as in a double. Static: a local array would be copied
  // to the stack on every call.
  static constexpr Float kPowers[] = {static_cast<Float>(1e0), static_cast<Float>(1e1),
                                      static_cast<Float>(1e2), static_cast<Float>(1e3),
                                      static_cast<Float>(1e4), static_cast<Float>(1e5),
                                      static_cast<Float>(1e6), static_cast<Float>(1e7),
                                      static_cast<Float>(1e8), static_cast<Float>(1e9)};
  // Adding and taking away 2^(digits - 1) rounds a value in [0, kLimit) to
  // the nearest integer, ties to even, as nearbyint does in the default
  // rounding mode, without its call into the maths library.
  constexpr Float kRounder =
      static_cast<Float>(std::uint64_t{1} << (std::numeric_limits<Float>::digits - 1));
  static_assert(kLimit < kRounder, "the rounding below needs the candidates below 2^(digits-1)");
  const Float magnitude = std::signbit(value) ? -value : value;
  if (!(magnitude < kLimit)) return nullptr;
  int k = kMostDecimals;
  Float scaled = magnitude * kPowers[k];
  while (!(scaled < kLimit)) scaled = magnitude * kPowers[--k];  // Ends at k = 0 at the latest.
  const Float m = (scaled + kRounder) - kRounder;
  if (m / kPowers[k] != magnitude) return nullptr;
  // m is the whole part and k decimals. The whole part is taken from the
  // value itself rather than by a division by 10^k; the check makes sure
  // that it is m's (whole * 10^k <= m < (whole + 1) * 10^k), else to_chars
  // writes the value.
  const auto whole = static_cast<std::uint64_t>(magnitude);
  const auto scale = static_cast<std::uint64_t>(kPowers[k]);
  std::uint64_t decimals = static_cast<std::uint64_t>(m) - whole * scale;
  if (whole * scale > static_cast<std::uint64_t>(m) || decimals >= scale) return nullptr;
  // The trailing zeros, as many as the decimals, taken off in blocks.
  if (decimals == 0) {
    k = 0;
  } else {
    if (k >= 8 && decimals % 100000000 == 0) {
      decimals /= 100000000;
      k -= 8;
    }
    if (k >= 4 && decimals % 10000 == 0) {
      decimals /= 10000;
      k -= 4;
    }
    if (k >= 2 && decimals % 100 == 0) {
      decimals /= 100;
      k -= 2;
    }
    if (k >= 1 && decimals % 10 == 0) {
      decimals /= 10;
      k -= 1;
    }
  }
  // A first significant digit beyond the plain range, 1e-7 say, goes the
  // scientific way.
  const int beyondPlain = k + kLowestPlain;
  if (whole == 0 && beyondPlain > 0 &&
      decimals < static_cast<std::uint64_t>(kPowers[beyondPlain])) {
    return nullptr;
  }
  if (std::signbit(value)) *to++ = '-';
  to = WriteUnsigned(to, whole);
  if (k == 0) return to;
  *to++ = '.';
  return WriteDigits(to, static_cast<std::uint32_t>(decimals), k);
}

template <typename Float>
char* WriteFloat(char* to, Float value, bool json) {
  if (std::isnan(value)) return WriteLiteral(to, json ? "\"nan\"" : "nan");
  if (std::isinf(value)) {
    if (value < 0) return WriteLiteral(to, json ? "\"-inf\"" : "-inf");
    return WriteLiteral(to, json ? "\"inf\"" : "inf");
  }
  if (char* const end = WriteShortDecimal(to, value)) return end;
  // Everyday magnitudes: the shortest fixed form is the plain text itself,
  // and to_chars writes it at about half the cost of the scientific form.
  // Below 2^digits every integer is exact, so the fixed form has the digits
  // of the shortest form; above, it would spell the exact value (1e+17 as
  // 100000000000000000 but 1.2345678901234568e+17 as ...677 instead of
  // ...680), so those go the scientific way. From 1e-7 down there is no
  // plain text to make; between 1e-7 and 1e-6 the zeros say so.
  const Float magnitude = value < 0 ? -value : value;
  constexpr auto kExactBelow =
      static_cast<Float>(std::uint64_t{1} << std::numeric_limits<Float>::digits);
  if (magnitude < kExactBelow && (magnitude >= static_cast<Float>(1e-7) || magnitude == 0)) {
    const std::to_chars_result fixed =
        std::to_chars(to, to + kNumberBound, value, std::chars_format::fixed);
    if (fixed.ec == std::errc()) {
      const char* digit = to + (std::signbit(value) ? 1 : 0);
      bool tooSmall = false;
      if (digit[0] == '0' && fixed.ptr - digit > 1) {  // "0.000ddd"
        int zeros = 0;
        for (const char* c = digit + 2; c != fixed.ptr && *c == '0'; ++c) ++zeros;
        tooSmall = zeros + 1 > -kLowestPlain;
      }
      if (!tooSmall) return fixed.ptr;
    }
  }
  // The shortest scientific form, "-d.ddde+XX", gives the digits and the
  // exponent; the plain form, where it is wanted, is made from them.
  char scientific[kNumberBound];
  const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                        std::chars_format::scientific)
                              .ptr;
  const char* e = end;
  int exponent = 0;
  int scale = 1;
  while (*--e != '+' && *e != '-') {
    exponent += (*e - '0') * scale;
    scale *= 10;
  }
  if (*e == '-') exponent = -exponent;
  --e;  // At the 'e'.
  if (exponent < kLowestPlain || exponent > kHighestPlain) {
    std::memcpy(to, scientific, static_cast<std::size_t>(end - scientific));
    return to + (end - scientific);
  }
  const bool negative = scientific[0] == '-';
  const char* mantissa = scientific + (negative ? 1 : 0);
  char digits[kNumberBound];
  std::size_t count = 0;
  for (const char* c = mantissa; c != e; ++c) {
    if (*c != '.') digits[count++] = *c;
  }
  return WritePlain(to, negative, digits, count, exponent);
}

// The code unit of `unit`: through the unsigned type of the same width, as
// wchar_t is signed on some platforms, and a unit is never a negative number.
std::uint32_t CodeOf(wchar_t unit) {
  return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit));
}

// The units that go into a quoted string as they are: printable ASCII but
// the quote and the backslash. A table, one load and test per unit instead
// of four comparisons (the DumpProcess/text row).
struct CopiedUnits {
  bool copied[0x100] = {};  // Every byte: a string's stored bytes need no range check.
  constexpr CopiedUnits() {
    for (std::uint32_t code = 0x20; code < 0x7F; ++code) copied[code] = code != '"' && code != '\\';
  }
};
constexpr CopiedUnits kCopiedUnits;
constexpr const bool* kCopied = kCopiedUnits.copied;

// The code units of a string as WriteQuotedUnits takes them: `size` units, the
// unit at `i` by operator[]. A wide string's units, or a string's stored
// characters of one byte or of two (little-endian), which the flat records
// quote as they are stored (the DumpProcess/text row).
struct WideUnits {
  static constexpr bool kBytes = false;
  const wchar_t* data;
  std::size_t size;
  std::uint32_t operator[](std::size_t i) const { return CodeOf(data[i]); }
};
struct StoredBytes {
  static constexpr bool kBytes = true;  // Every unit below 0x100.
  const std::uint8_t* data;
  std::size_t size;
  std::uint32_t operator[](std::size_t i) const { return data[i]; }
};
struct StoredPairs {
  static constexpr bool kBytes = false;
  const std::uint8_t* data;
  std::size_t size;
  std::uint32_t operator[](std::size_t i) const { return internal::LoadU16(data + 2 * i); }
};

// With `iJson`, a surrogate that is not half of a pair is written as
// U+FFFD, which every JSON parser takes; pairs stay as they are.
template <bool kIJson, typename Units>
char* WriteQuotedUnits(char* to, Units units) {
  *to++ = '"';
  const std::size_t size = units.size;
  for (std::size_t i = 0; i != size; ++i) {
    std::uint32_t code = units[i];
    if (kIJson && code >= 0xD800 && code <= 0xDFFF) {
      const bool high = code <= 0xDBFF;
      const bool paired = high ? i + 1 != size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF
                               : i != 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
      if (!paired) code = 0xFFFD;
    }
    if ((Units::kBytes || code < 0x100) && kCopied[code]) {
      *to++ = static_cast<char>(code);
      continue;
    }
    switch (code) {
      case '"':
        to = WriteLiteral(to, "\\\"");
        break;
      case '\\':
        to = WriteLiteral(to, "\\\\");
        break;
      case '\n':
        to = WriteLiteral(to, "\\n");
        break;
      case '\r':
        to = WriteLiteral(to, "\\r");
        break;
      case '\t':
        to = WriteLiteral(to, "\\t");
        break;
      default:
        if (code <= 0xFFFF) {
          to = WriteHex(WriteLiteral(to, "\\u"), code, 4);
        } else {
          to = WriteHex(WriteLiteral(to, "\\u{"), code, 6);
          *to++ = '}';
        }
    }
  }
  *to++ = '"';
  return to;
}

template <bool kIJson>
char* WriteQuoted(char* to, const std::wstring& text) {
  return WriteQuotedUnits<kIJson>(to, WideUnits{text.data(), text.size()});
}

// Raw bytes as hex digits, two per byte, upper case: in text between angle
// brackets, in JSON as a string.
char* WriteBytes(char* to, const std::string& bytes, bool json) {
  *to++ = json ? '"' : '<';
  for (const char byte : bytes) to = WriteHex(to, static_cast<unsigned char>(byte), 2);
  *to++ = json ? '"' : '>';
  return to;
}

// The integers that every JSON parser reads exactly: within +-(2^53 - 1).
constexpr std::uint64_t kLargestExactInteger = (std::uint64_t{1} << 53) - 1;

// With `iJson`, an integer beyond what a double holds exactly is written as
// a string of its digits.
template <typename Integer>
char* WriteJsonInteger(char* to, Integer value, bool iJson) {
  bool beyond = false;
  if constexpr (std::is_signed_v<Integer>) {
    beyond = value > static_cast<std::int64_t>(kLargestExactInteger) ||
             value < -static_cast<std::int64_t>(kLargestExactInteger);
  } else {
    beyond = value > kLargestExactInteger;
  }
  if (!iJson || !beyond) return WriteInteger(to, value);
  *to++ = '"';
  to = WriteInteger(to, value);
  *to++ = '"';
  return to;
}

// The I-JSON choice is a template argument, so that the exact forms keep
// their loops free of its tests (the DumpFormat rows).
template <bool kIJson>
char* WriteValueAs(char* to, const Value& value, bool json) {
  return std::visit(
      [to, json](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::wstring>) {
          return WriteQuoted<kIJson>(to, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return WriteBytes(to, v, json);
        } else if constexpr (std::is_same_v<T, ArrayCount>) {
          return WriteInteger(to, v.items);
        } else if constexpr (std::is_floating_point_v<T>) {
          return WriteFloat(to, v, json);
        } else if constexpr (kIJson) {
          return WriteJsonInteger(to, v, true);
        } else {
          return WriteInteger(to, v);
        }
      },
      value);
}

char* WriteValue(char* to, const Value& value, bool json, bool iJson = false) {
  return iJson ? WriteValueAs<true>(to, value, json) : WriteValueAs<false>(to, value, json);
}

// A flat record's value, written as WriteValueAs writes the Value that
// Decode makes of the same field.
template <bool kIJson>
char* WriteFlatValue(char* to, const FlatValue& value, const std::uint8_t* text, bool json) {
  const auto integer = [to](auto v) {
    return kIJson ? WriteJsonInteger(to, v, true) : WriteInteger(to, v);
  };
  switch (value.type) {
    case FieldType::kU8:
    case FieldType::kU16:
    case FieldType::kU32:
    case FieldType::kU64:
    case FieldType::kSize:
      return integer(value.bits);
    case FieldType::kI8:
    case FieldType::kI16:
    case FieldType::kI32:
    case FieldType::kI64:
      return integer(static_cast<std::int64_t>(value.bits));
    case FieldType::kF32:
      return WriteFloat(to, internal::BitCast<float>(static_cast<std::uint32_t>(value.bits)), json);
    case FieldType::kF64:
      return WriteFloat(to, internal::BitCast<double>(value.bits), json);
    case FieldType::kChar:
    case FieldType::kWchar: {
      const auto unit = static_cast<wchar_t>(value.bits);
      return WriteQuotedUnits<kIJson>(to, WideUnits{&unit, 1});
    }
    case FieldType::kStr:
    case FieldType::kWstr: {
      const std::uint8_t* const units = text + value.bits;
      return value.unitBytes == 1 ? WriteQuotedUnits<kIJson>(to, StoredBytes{units, value.units})
                                  : WriteQuotedUnits<kIJson>(to, StoredPairs{units, value.units});
    }
    case FieldType::kBytes:
    case FieldType::kGroup:
      break;  // Never in a flat record.
  }
  return to;
}

// Makes room for `bound` more characters at the end of `out` and returns
// where they start; Done() cuts `out` to what was written.
class Room {
 public:
  Room(std::string& out, std::size_t bound) : mOut(out), mStart(out.size()) {
    mOut.resize(mStart + bound);
  }
  char* Begin() { return &mOut[mStart]; }
  void Done(const char* end) { mOut.resize(static_cast<std::size_t>(end - mOut.data())); }

 private:
  std::string& mOut;
  std::size_t mStart;
};

// Writes the values of `fields` from values[next] on, in text ("a=1 b=2")
// or JSON ("\"a\":1,\"b\":2"), and advances `next` past them.
char* WriteMembers(char* to, const std::vector<Field>& fields, const std::vector<Value>& values,
                   std::size_t& next, bool json, bool iJson, bool leadingSeparator);

char* WriteOneItem(char* to, const Field& field, const std::vector<Value>& values,
                   std::size_t& next, bool json, bool iJson) {
  if (field.type != FieldType::kGroup) return WriteValue(to, values[next++], json, iJson);
  *to++ = '{';
  to = WriteMembers(to, field.members, values, next, json, iJson, false);
  *to++ = '}';
  return to;
}

char* WriteFieldValue(char* to, const Field& field, const std::vector<Value>& values,
                      std::size_t& next, bool json, bool iJson) {
  if (!field.IsArray()) return WriteOneItem(to, field, values, next, json, iJson);
  const std::uint64_t items = std::get<ArrayCount>(values[next++]).items;
  *to++ = '[';
  for (std::uint64_t k = 0; k < items; ++k) {
    if (k != 0) to = json ? WriteLiteral(to, ",") : WriteLiteral(to, ", ");
    to = WriteOneItem(to, field, values, next, json, iJson);
  }
  *to++ = ']';
  return to;
}

char* WriteMembers(char* to, const std::vector<Field>& fields, const std::vector<Value>& values,
                   std::size_t& next, bool json, bool iJson, bool leadingSeparator) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0 || leadingSeparator) *to++ = json ? ',' : ' ';
    if (json) *to++ = '"';
    to = WriteLiteral(to, fields[i].name);
    to = json ? WriteLiteral(to, "\":") : WriteLiteral(to, "=");
    to = WriteFieldValue(to, fields[i], values, next, json, iJson);
  }
  return to;
}

}  // namespace

RecordForm::RecordForm(const Layout& layout, bool json, bool header, bool iJson)
    : mJson(json), mIJson(json && iJson), mHeader(header) {
  if (!layout.flat) mNested = layout;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    // Field names are letters, digits and '_': nothing to escape in JSON.
    const std::string& name = layout.fields[i].name;
    std::string label = json ? (i == 0 ? "\"" : ",\"") + name + "\":" : " " + name + "=";
    const std::size_t size = label.size();
    if (label.size() < kLabelRoom) label.resize(kLabelRoom, '\0');
    mLabels.push_back({std::move(label), size});
    mFlatBound += mLabels.back().text.size() + kNumberBound;
  }
}

// The start of a record line, and for each field the room its label is
// copied into and its value.
std::size_t RecordForm::Bound(const std::vector<Value>& values) const {
  std::size_t bound = 96;  // "{"record":N,"offset":N,"fields":{" and "}}".
  if (mNested) {
    // Each value with its label, separator, and the brackets and braces of
    // every array and group it may open or close.
    const std::size_t around = mNested->longestName + 4 + 4 * (mNested->depth + 1);
    for (const Value& value : values) bound += ValueBound(value) + around;
    return bound;
  }
  // The fixed part is summed once per layout; a record adds only what its
  // strings and bytes may take beyond kNumberBound (the DumpProcess/text
  // row). It counts every field's room, also for a short record.
  bound += mFlatBound;
  for (const Value& value : values) {
    if (value.index() >= 4) bound += ValueBound(value);  // Strings and bytes, after the numbers.
  }
  return bound;
}

// A label's whole room is copied, a fixed size, which is one or two moves
// instead of a call; the value then writes over what is past the label.
inline char* RecordForm::WriteLabel(char* to, const Label& label) {
  if (label.size <= kLabelRoom) {
    std::memcpy(to, label.text.data(), kLabelRoom);
  } else {
    std::memcpy(to, label.text.data(), label.size);
  }
  return to + label.size;
}

char* RecordForm::WriteStart(char* to, std::uint64_t record, std::uint64_t offset) const {
  if (mJson) {
    if (mHeader) {
      to = WriteLiteral(to, "{\"header\":true");
    } else {
      to = WriteLiteral(to, "{\"record\":");
      to = WriteInteger(to, record);
    }
    to = WriteLiteral(to, ",\"offset\":");
    to = WriteInteger(to, offset);
    to = WriteLiteral(to, ",\"fields\":{");
  } else {
    if (mHeader) {
      to = WriteLiteral(to, "header");
    } else {
      to = WriteLiteral(to, "record ");
      to = WriteInteger(to, record);
    }
    to = WriteLiteral(to, " @");
    to = WriteInteger(to, offset);
    *to++ = ':';
  }
  return to;
}

char* RecordForm::Write(char* to, std::uint64_t record, std::uint64_t offset,
                        const std::vector<Value>& values) const {
  to = WriteStart(to, record, offset);
  if (mNested) {
    std::size_t next = 0;
    to = WriteMembers(to, mNested->fields, values, next, mJson, mIJson, !mJson);
    return mJson ? WriteLiteral(to, "}}") : to;
  }
  // The bounds and the flags in locals: a store through `to`, a char
  // pointer, may change any object as far as the compiler knows, so members
  // and the vectors' ends would be read again after each one (the
  // DumpProcess/text row).
  const std::size_t fields = std::min(values.size(), mLabels.size());
  const Label* const labels = mLabels.data();
  const Value* const fieldValues = values.data();
  const bool json = mJson;
  const bool iJson = mIJson;
  for (std::size_t i = 0; i < fields; ++i) {
    to = WriteLabel(to, labels[i]);
    to = iJson ? WriteValueAs<true>(to, fieldValues[i], json)
               : WriteValueAs<false>(to, fieldValues[i], json);
  }
  return mJson ? WriteLiteral(to, "}}") : to;
}

std::size_t RecordForm::Bound(const FlatRecord& values) const {
  // As for the same record's Values: every field's room holds a string's
  // quotes (and a character's whole text), so only the characters add.
  return 96 + mFlatBound + kUnitBound * values.textUnits;
}

char* RecordForm::Write(char* to, std::uint64_t record, std::uint64_t offset,
                        const FlatRecord& values) const {
  to = WriteStart(to, record, offset);
  // In locals, as in the Write of Values.
  const std::size_t fields = std::min(values.count, mLabels.size());
  const Label* const labels = mLabels.data();
  const FlatValue* const fieldValues = values.values;
  const std::uint8_t* const text = values.text;
  const bool json = mJson;
  const bool iJson = mIJson;
  for (std::size_t i = 0; i < fields; ++i) {
    to = WriteLabel(to, labels[i]);
    to = iJson ? WriteFlatValue<true>(to, fieldValues[i], text, json)
               : WriteFlatValue<false>(to, fieldValues[i], text, json);
  }
  return mJson ? WriteLiteral(to, "}}") : to;
}

std::string RecordForm::Format(std::uint64_t record, std::uint64_t offset,
                               const std::vector<Value>& values) const {
  std::string line;
  Room room(line, Bound(values));
  room.Done(Write(room.Begin(), record, offset, values));
  return line;
}

void AppendQuoted(std::string& out, const std::wstring& text) {
  Room room(out, 2 + kUnitBound * text.size());
  room.Done(WriteQuoted<false>(room.Begin(), text));
}

std::string QuoteText(const std::wstring& text) {
  std::string quoted;
  AppendQuoted(quoted, text);
  return quoted;
}

void AppendValue(std::string& out, const Value& value, bool json) {
  Room room(out, ValueBound(value));
  room.Done(WriteValue(room.Begin(), value, json));
}

std::string FormatValue(const Value& value, bool json) {
  std::string text;
  AppendValue(text, value, json);
  return text;
}

std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  return RecordForm(layout, false).Format(record, offset, values);
}

std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  return RecordForm(layout, true).Format(record, offset, values);
}

}  // namespace misc::dump
