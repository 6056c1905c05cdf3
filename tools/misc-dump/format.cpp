#include "tools/misc-dump/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>

// Speed: a record is formatted straight into the caller's buffer, with no
// stream and no temporary string per field: the buffer is grown once per
// record by a bound on what the record can take, the text is written through
// a plain pointer (integers two digits at a time, floats by to_chars, in
// place), and the buffer is cut back to what was written.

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
  if (const auto* text = std::get_if<std::wstring>(&value)) return 2 + kUnitBound * text->size();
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

// The number of decimal digits of `value`, 1 to 20.
int DigitCount(std::uint64_t value) {
  int count = 1;
  for (;;) {
    if (value < 10) return count;
    if (value < 100) return count + 1;
    if (value < 1000) return count + 2;
    if (value < 10000) return count + 3;
    value /= 10000;
    count += 4;
  }
}

// The same digits as std::to_chars, which the standard library does not
// inline: a call per field was most of the time of an integer column.
char* WriteUnsigned(char* to, std::uint64_t value) {
  const int count = DigitCount(value);
  char* at = to + count;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--at = kDigitPairs[pair + 1];
    *--at = kDigitPairs[pair];
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--at = kDigitPairs[pair + 1];
    *--at = kDigitPairs[pair];
  } else {
    *--at = static_cast<char>('0' + value);
  }
  return to + count;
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

template <typename Float>
char* WriteFloat(char* to, Float value, bool json) {
  if (std::isnan(value)) return WriteLiteral(to, json ? "\"nan\"" : "nan");
  if (std::isinf(value)) {
    if (value < 0) return WriteLiteral(to, json ? "\"-inf\"" : "-inf");
    return WriteLiteral(to, json ? "\"inf\"" : "inf");
  }
  // The shortest scientific form, "-d.ddde+XX", gives the digits and the
  // exponent; the plain form is made from them, which one more to_chars
  // call in fixed notation would give too, at twice the cost.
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

char* WriteQuoted(char* to, const std::wstring& text) {
  *to++ = '"';
  for (const wchar_t unit : text) {
    const auto code = static_cast<std::uint32_t>(unit);
    if (code >= 0x20 && code < 0x7F && code != '"' && code != '\\') {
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

char* WriteValue(char* to, const Value& value, bool json) {
  return std::visit(
      [to, json](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::wstring>) {
          return WriteQuoted(to, v);
        } else if constexpr (std::is_floating_point_v<T>) {
          return WriteFloat(to, v, json);
        } else {
          return WriteInteger(to, v);
        }
      },
      value);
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

using RecordWriteFunction = char* (*)(char*, std::uint64_t, std::uint64_t, const Layout&,
                                      const std::vector<Value>&);

// The Append form of a Write form of a record.
void AppendRecord(RecordWriteFunction write, std::string& out, std::uint64_t record,
                  std::uint64_t offset, const Layout& layout, const std::vector<Value>& values) {
  Room room(out, RecordBound(layout, values));
  room.Done(write(room.Begin(), record, offset, layout, values));
}

}  // namespace

// The start of a record line, and for each field its name, one separator
// and up to three more characters, and its value.
std::size_t RecordBound(const Layout& layout, const std::vector<Value>& values) {
  std::size_t bound = 96;  // "{"record":N,"offset":N,"fields":{" and "}}".
  for (std::size_t i = 0; i < values.size() && i < layout.fields.size(); ++i) {
    bound += layout.fields[i].name.size() + 4 + ValueBound(values[i]);
  }
  return bound;
}

void AppendQuoted(std::string& out, const std::wstring& text) {
  Room room(out, 2 + kUnitBound * text.size());
  room.Done(WriteQuoted(room.Begin(), text));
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

char* WriteRecordText(char* to, std::uint64_t record, std::uint64_t offset, const Layout& layout,
                      const std::vector<Value>& values) {
  to = WriteLiteral(to, "record ");
  to = WriteInteger(to, record);
  to = WriteLiteral(to, " @");
  to = WriteInteger(to, offset);
  *to++ = ':';
  for (std::size_t i = 0; i < values.size() && i < layout.fields.size(); ++i) {
    *to++ = ' ';
    to = WriteLiteral(to, layout.fields[i].name);
    *to++ = '=';
    to = WriteValue(to, values[i], false);
  }
  return to;
}

void AppendRecordText(std::string& out, std::uint64_t record, std::uint64_t offset,
                      const Layout& layout, const std::vector<Value>& values) {
  AppendRecord(WriteRecordText, out, record, offset, layout, values);
}

std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  std::string line;
  AppendRecord(WriteRecordText, line, record, offset, layout, values);
  return line;
}

char* WriteRecordJson(char* to, std::uint64_t record, std::uint64_t offset, const Layout& layout,
                      const std::vector<Value>& values) {
  to = WriteLiteral(to, "{\"record\":");
  to = WriteInteger(to, record);
  to = WriteLiteral(to, ",\"offset\":");
  to = WriteInteger(to, offset);
  to = WriteLiteral(to, ",\"fields\":{");
  for (std::size_t i = 0; i < values.size() && i < layout.fields.size(); ++i) {
    if (i != 0) *to++ = ',';
    *to++ = '"';
    to = WriteLiteral(to, layout.fields[i].name);  // Letters, digits and '_': nothing to escape.
    to = WriteLiteral(to, "\":");
    to = WriteValue(to, values[i], true);
  }
  return WriteLiteral(to, "}}");
}

void AppendRecordJson(std::string& out, std::uint64_t record, std::uint64_t offset,
                      const Layout& layout, const std::vector<Value>& values) {
  AppendRecord(WriteRecordJson, out, record, offset, layout, values);
}

std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  std::string line;
  AppendRecord(WriteRecordJson, line, record, offset, layout, values);
  return line;
}

}  // namespace misc::dump
