/*
 * Turns JSON text into binary records whose fields, types and counts a layout prescribes.
 * EncodeJson drives the work: JsonReader parses one record at a time into a Json tree, and
 * FieldEncoder checks that tree against the layout while writing its values through an
 * oxBasicTypesWriter into a memory block. The block goes to the output once the entire record has
 * been accepted, so a rejected record adds no bytes, though the records before it are already
 * written. Problems found in the input are thrown as EncodeError with a line and, for a field, its
 * dotted path. Fields are written in layout order, and a count taken from another field relies on
 * that field having been stored earlier.
 */
#include "tools/misc-dump/encode.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/exceptions/oxException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"

namespace misc::dump {
namespace {

// A parsed JSON value, with the line where it starts.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  // Tells which of the members below carries the value; the others keep their defaults.
  Kind kind = Kind::kNull;
  std::uint64_t line = 0;
  bool boolean = false;
  // Kept as text because the target type is known only when the field is stored: a u64 keeps all
  // its digits, and an f32 is rounded once.
  std::string number;  // A number's text as written.
  std::wstring text;   // A string's code units.
  std::vector<Json> items;
  // In input order with duplicates kept, so that FieldEncoder can report a name given twice.
  std::vector<std::pair<std::wstring, Json>> members;
};

// The result completes a message of the form "expected ..., got a string", hence the articles.
const char* KindName(Json::Kind kind) {
  switch (kind) {
    case Json::Kind::kNull:
      return "null";
    case Json::Kind::kBool:
      return "a boolean";
    case Json::Kind::kNumber:
      return "a number";
    case Json::Kind::kString:
      return "a string";
    case Json::Kind::kArray:
      return "an array";
    case Json::Kind::kObject:
      return "an object";
  }
  return "?";
}

// Deep enough for any layout a person writes; a guard against a stack
// exhausted by hostile nesting.
constexpr int kMostNesting = 200;

// Reads JSON values one after the other from an input, counting lines.
class JsonReader {
 public:
  // mNext and mEnd both start at 0, so the first Peek fills the chunk.
  explicit JsonReader(DumpInput& input) : mInput(input), mChunk(64 * 1024) {}

  // Skips white space; returns the next character without taking it, or -1
  // at the end.
  int PeekAfterSpace() {
    while (true) {
      const int c = Peek();
      // Newlines are counted here alone. That is enough because a raw newline is legal JSON only
      // as white space; inside a string ParseString refuses it.
      if (c == '\n') ++mLine;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
      ++mNext;
    }
  }

  // Call it after a Peek that saw a character. At the end of the input it would move mNext past
  // mEnd, and a later Peek would then return stale bytes; callers that take before testing for the
  // end must throw at once, as they do.
  void Take() { ++mNext; }
  std::uint64_t Line() const { return mLine; }

  // THROWS EncodeError for text that is not JSON.
  Json Parse(int depth = 0) {
    Json value;
    const int c = PeekAfterSpace();
    // Read after the white space is skipped, so that it is the line of the value's first character
    // and not that of the token before it.
    value.line = mLine;
    if (c < 0) Fail("the input ends where a value should be");
    // Tested before any recursion. The outermost value has depth 0, so depth 200 is still accepted
    // and 201 is refused.
    if (depth > kMostNesting)
      Fail("values nested more than " + std::to_string(kMostNesting) + " deep");
    if (c == '{') {
      Take();
      value.kind = Json::Kind::kObject;
      // The empty object is settled before the loop, because inside the loop a name must follow.
      // So {} is accepted while {"a":1,} fails at the '}' after the comma.
      if (PeekAfterSpace() == '}') {
        Take();
        return value;
      }
      while (true) {
        if (PeekAfterSpace() != '"') Fail("expected a member name in double quotes");
        std::wstring key = ParseString();
        if (PeekAfterSpace() != ':') Fail("expected ':' after a member name");
        Take();
        Json member = Parse(depth + 1);
        value.members.emplace_back(std::move(key), std::move(member));
        const int next = PeekAfterSpace();
        // Takes the separator before judging it. If next is -1, neither test below matches and
        // Fail throws before anything else is read.
        Take();
        if (next == '}') return value;
        if (next != ',') Fail("expected ',' or '}' in an object");
      }
    }
    if (c == '[') {
      Take();
      value.kind = Json::Kind::kArray;
      if (PeekAfterSpace() == ']') {
        Take();
        return value;
      }
      while (true) {
        // Parse skips the white space itself. After a comma it must find a value, so [1,] fails
        // there on the ']'.
        value.items.push_back(Parse(depth + 1));
        const int next = PeekAfterSpace();
        Take();
        if (next == ']') return value;
        if (next != ',') Fail("expected ',' or ']' in an array");
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = ParseString();
      return value;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = Json::Kind::kNumber;
      value.number = ParseNumber();
      return value;
    }
    // The first letter decides the word, and each later letter must then match. What follows the
    // word is left to the caller, which expects a separator: in [truex] the x is refused there.
    for (const char* word : {"true", "false", "null"}) {
      if (c != word[0]) continue;
      for (const char* w = word; *w != '\0'; ++w) {
        if (Peek() != *w) Fail(std::string("bad literal (expected ") + word + ")");
        Take();
      }
      value.kind = word[0] == 'n' ? Json::Kind::kNull : Json::Kind::kBool;
      value.boolean = word[0] == 't';
      return value;
    }
    Fail(std::string("unexpected character ") + Printable(c));
  }

  // Reports the line the reader has reached, with no field path, since the reader knows nothing of
  // layouts. EncodeJson uses it too, for errors between records.
  [[noreturn]] void Fail(const std::string& reason) const { throw EncodeError{mLine, "", reason}; }

 private:
  // Returns the next byte as 0 to 255, or -1 at the end, refilling the chunk when it is used up.
  // Read gets the room available in count and leaves there the number of bytes delivered; 0 means
  // the end.
  int Peek() {
    if (mNext == mEnd) {
      std::uint64_t count = mChunk.size();
      mInput.Read(mChunk.data(), count);
      mNext = 0;
      mEnd = static_cast<std::size_t>(count);
      if (mEnd == 0) return -1;
    }
    return mChunk[mNext];
  }

  static std::string Printable(int c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + std::to_string(c);
  }

  std::string ParseNumber() {
    std::string text;
    // Demands at least one digit, which refuses "-", "1." and "1e". The message shows the text
    // collected so far.
    const auto digits = [&] {
      const std::size_t before = text.size();
      while (Peek() >= '0' && Peek() <= '9') {
        text += static_cast<char>(Peek());
        Take();
      }
      if (text.size() == before) Fail("bad number '" + text + "'");
    };
    if (Peek() == '-') {
      text += '-';
      Take();
    }
    // A leading zero stands alone. For 012 the text is "0", and the 1 stays in the input, where
    // the caller refuses it because it expects a separator.
    if (Peek() == '0') {
      text += '0';
      Take();
    } else {
      digits();
    }
    if (Peek() == '.') {
      text += '.';
      Take();
      digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      // An 'E' is stored as 'e' too, so messages that quote the number show the small letter.
      text += 'e';
      Take();
      if (Peek() == '+' || Peek() == '-') {
        text += static_cast<char>(Peek());
        Take();
      }
      digits();
    }
    return text;
  }

  // Reads exactly four digits, most significant first. For 00E9 the value goes 0, 0, 14, then 14 *
  // 16 + 9 = 233.
  unsigned Hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Peek();
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        Fail("bad \\u escape (four hex digits expected)");
      }
      value = value * 16 + digit;
      Take();
    }
    return value;
  }

  // A string's code units: escapes as written (a \uXXXX is one unit, a
  // lone surrogate too), other characters from their UTF-8.
  std::wstring ParseString() {
    // Callers have already peeked at the quote, so it is taken unchecked.
    Take();  // The opening quote.
    std::wstring text;
    while (true) {
      const int c = Peek();
      if (c < 0) Fail("the input ends inside a string");
      Take();
      if (c == '"') return text;
      // This also covers a raw newline, which would otherwise pass without being counted in mLine.
      if (c < 0x20) Fail("a control character inside a string (write it as \\u00XX)");
      if (c == '\\') {
        const int e = Peek();
        Take();
        switch (e) {
          case '"':
          case '\\':
          case '/':
            text += static_cast<wchar_t>(e);
            break;
          case 'b':
            text += L'\b';
            break;
          case 'f':
            text += L'\f';
            break;
          case 'n':
            text += L'\n';
            break;
          case 'r':
            text += L'\r';
            break;
          case 't':
            text += L'\t';
            break;
          case 'u':
            text += static_cast<wchar_t>(Hex4());
            break;
          default:
            Fail("bad escape in a string");
        }
        continue;
      }
      if (c < 0x80) {
        text += static_cast<wchar_t>(c);
        continue;
      }
      // UTF-8: a lead byte and its continuation bytes, well formed only.
      int more = 0;
      std::uint32_t code = 0;
      // The smallest code that needs this many bytes. It exposes overlong forms: C0 80 decodes to
      // 0, which is below 0x80, and is refused.
      std::uint32_t lowest = 0;
      if ((c & 0xE0) == 0xC0) {
        more = 1;
        code = static_cast<std::uint32_t>(c & 0x1F);
        lowest = 0x80;
      } else if ((c & 0xF0) == 0xE0) {
        more = 2;
        code = static_cast<std::uint32_t>(c & 0x0F);
        lowest = 0x800;
      } else if ((c & 0xF8) == 0xF0) {
        more = 3;
        code = static_cast<std::uint32_t>(c & 0x07);
        lowest = 0x10000;
      } else {
        Fail("a string that is not UTF-8");
      }
      for (int i = 0; i < more; ++i) {
        const int next = Peek();
        if (next < 0 || (next & 0xC0) != 0x80) Fail("a string that is not UTF-8");
        // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is
        // 0xE9.
        code = (code << 6) | static_cast<std::uint32_t>(next & 0x3F);
        Take();
      }
      if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        Fail("a string that is not UTF-8");
      }
      // Codes above 0xFFFF become two units whatever the width of wchar_t. For U+1F600 the rest is
      // 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (code >> 10));
        text += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
      } else {
        text += static_cast<wchar_t>(code);
      }
    }
  }

  // Held by reference, so the input must outlive the reader.
  DumpInput& mInput;
  std::vector<unsigned char> mChunk;  // [mNext, mEnd) not yet taken.
  std::size_t mNext = 0;
  std::size_t mEnd = 0;
  std::uint64_t mLine = 1;
};

// Turns each char into one wide unit, which is a correct conversion for ASCII only.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Stores one record's fields, checking each against the layout.
class FieldEncoder {
 public:
  FieldEncoder(oxBasicTypesWriter& writer, oxStoredEncoding encoding)
      : mWriter(writer), mEncoding(encoding) {}

  // Works in two passes. The first refuses members that are unknown or repeated; the second walks
  // the layout's fields, finds each one's value by name and stores it, so the order of members in
  // the JSON does not matter. One calls back here for groups, with the group's path.
  void Members(const std::vector<Field>& fields, const Json& object, const std::string& path) {
    if (object.kind != Json::Kind::kObject) Fail(object, path, "expected an object", true);
    for (std::size_t i = 0; i < object.members.size(); ++i) {
      bool known = false;
      for (const Field& field : fields)
        known = known || Wide(field.name) == object.members[i].first;
      const std::string key = oxString::ToNarrow(object.members[i].first);
      if (!known)
        Fail(object.members[i].second, Join(path, key), "no such field in the layout", false);
      // Compares with the earlier members, so the error carries the line of the repetition.
      // Without this check the lookup below would quietly use the last of them.
      for (std::size_t j = 0; j < i; ++j) {
        if (object.members[j].first == object.members[i].first) {
          Fail(object.members[i].second, Join(path, key), "given twice", false);
        }
      }
    }
    // The integer value of each field, for the counts that refer to it.
    std::vector<std::optional<std::int64_t>> signedValues(fields.size());
    // Integer sets one of the two for a single integer field: signedValues if it was written with
    // a minus sign, values otherwise. Fields of other types, arrays and raw bytes set neither.
    // Both vectors are local to this call, so a count refers to a field of the same group.
    std::vector<std::optional<std::uint64_t>> values(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& field = fields[i];
      const std::string where = Join(path, field.name);
      const Json* value = nullptr;
      for (const auto& member : object.members) {
        if (member.first == Wide(field.name)) value = &member.second;
      }
      if (value == nullptr) Fail(object, where, "missing (the layout has it)", false);
      std::optional<std::uint64_t> count;
      if (field.count.kind == Count::Kind::kFixed) count = field.count.fixed;
      if (field.count.kind == Count::Kind::kField) {
        const std::size_t source = field.count.source;
        // Needs source to be a single integer field handled earlier in this loop. Only then does
        // an empty values[source] mean that signedValues[source] holds a number to show.
        if (!values[source]) {
          Fail(*value, where,
               "its count, field '" + field.count.sourceName + "', is " +
                   std::to_string(*signedValues[source]) + ", not a count",
               false);
        }
        count = values[source];
      }
      // Comes before the array test because raw bytes have a count but are written as one string
      // of hex digits, not as a JSON array. Both branches need count to be set.
      if (field.type == FieldType::kBytes) {
        Bytes(*value, where, *count, field);
      } else if (field.IsArray()) {
        if (value->kind != Json::Kind::kArray) Fail(*value, where, "expected an array", true);
        if (value->items.size() != *count) {
          Fail(*value, where,
               Items(value->items.size()) + ", but its count " + CountText(field) + " is " +
                   std::to_string(*count),
               false);
        }
        for (std::size_t k = 0; k < value->items.size(); ++k) {
          // Elements are named like points[2] in errors. The null pointers keep their values from
          // being recorded, as an element cannot serve as a count.
          One(field, value->items[k], where + "[" + std::to_string(k) + "]", nullptr, nullptr);
        }
      } else {
        One(field, *value, where, &values[i], &signedValues[i]);
      }
    }
  }

 private:
  // Avoids a leading dot at the top level: "" and "pos" give "pos", then "pos" and "x" give
  // "pos.x".
  static std::string Join(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
  }
  static std::string Items(std::size_t n) {
    return "has " + std::to_string(n) + (n == 1 ? " item" : " items");
  }
  // Fits into the sentence around it: "has 2 items, but its count (field 'n') is 3", or "its count
  // in the layout is 3".
  static std::string CountText(const Field& field) {
    return field.count.kind == Count::Kind::kFixed ? std::string("in the layout")
                                                   : "(field '" + field.count.sourceName + "')";
  }

  // With sayKind the message ends in the kind found. It is left off where the kind was right and
  // the content was not.
  [[noreturn]] static void Fail(const Json& value, const std::string& path,
                                const std::string& reason, bool sayKind) {
    throw EncodeError{value.line, path,
                      sayKind ? reason + ", got " + KindName(value.kind) : reason};
  }

  void Bytes(const Json& value, const std::string& path, std::uint64_t count, const Field& field) {
    if (value.kind != Json::Kind::kString)
      Fail(value, path, "expected a string of hex digits", true);
    const std::wstring& hex = value.text;
    // Must come before the size is halved: five digits would otherwise pass for two bytes.
    if (hex.size() % 2 != 0) Fail(value, path, "an odd number of hex digits", false);
    if (hex.size() / 2 != count) {
      const std::size_t given = hex.size() / 2;
      Fail(value, path,
           "has " + std::to_string(given) + (given == 1 ? " byte" : " bytes") + ", but its count " +
               CountText(field) + " is " + std::to_string(count),
           false);
    }
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); ++i) {
      const wchar_t c = hex[i];
      unsigned digit = 0;
      if (c >= L'0' && c <= L'9') {
        digit = static_cast<unsigned>(c - L'0');
      } else if (c >= L'a' && c <= L'f') {
        digit = static_cast<unsigned>(c - L'a' + 10);
      } else if (c >= L'A' && c <= L'F') {
        digit = static_cast<unsigned>(c - L'A' + 10);
      } else {
        Fail(value, path, "not a hex digit in raw bytes", false);
      }
      // The bytes start at zero and digits i and i + 1 share one of them. For "3F" it becomes 3,
      // then 3 * 16 + 15 = 63.
      bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] * 16 + digit);
    }
    std::uint64_t written = bytes.size();
    // The bytes go straight to the stream under the writer. With no bytes the call is skipped,
    // since an empty vector's data() may be null.
    if (written != 0) mWriter.GetStream()->Write(bytes.data(), written);
  }

  // An integer from a JSON integer or a string of one; its signedness by
  // its sign. False for anything else; `overflow` for more than 64 bits.
  static bool ParseInteger(const Json& value, std::uint64_t& magnitude, bool& negative,
                           bool& overflow) {
    std::string text;
    if (value.kind == Json::Kind::kNumber) {
      text = value.number;
    } else if (value.kind == Json::Kind::kString) {
      for (const wchar_t c : value.text) {
        // Above ASCII no unit can belong to an integer, and refusing it here keeps the narrowing
        // cast below exact.
        if (c > 0x7F) return false;
        text += static_cast<char>(c);
      }
    } else {
      return false;
    }
    // The sign is taken off by hand because from_chars accepts no minus for an unsigned type. This
    // way one magnitude serves the full range of both u64 and i64.
    negative = !text.empty() && text[0] == '-';
    const char* begin = text.data() + (negative ? 1 : 0);
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(begin, end, magnitude);
    // The digits must reach the end of the text, so "1.5", "1e3" and "12x" are not integers, nor
    // are "" and a lone "-". On overflow from_chars still moves past all the digits, so a number
    // that is too long gets by this test and is reported as overflow.
    if (begin == end || result.ptr != end) return false;
    overflow = result.ec == std::errc::result_out_of_range;
    return result.ec == std::errc() || overflow;
  }

  void Integer(const Field& field, const Json& value, const std::string& path,
               std::optional<std::uint64_t>* unsignedOut, std::optional<std::int64_t>* signedOut) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
    if (!ParseInteger(value, magnitude, negative, overflow)) {
      // For a JSON number such as 1.5 the kind is left out, as "got a number" would explain
      // nothing.
      Fail(value, path, std::string("expected an integer for ") + TypeName(field.type),
           value.kind != Json::Kind::kNumber);
    }
    std::uint64_t highest = ~std::uint64_t{0};  // u64 and size.
    // Stays 0 for unsigned types, so -1 is refused for them because 1 > 0.
    std::uint64_t lowestMagnitude = 0;          // Of the most negative value.
    switch (field.type) {
      case FieldType::kU8:
        highest = 0xFF;
        break;
      case FieldType::kI8:
        highest = 0x7F;
        // One more than the highest value, as two's complement has it: -128 fits in an i8, while
        // 128 and -129 do not.
        lowestMagnitude = 0x80;
        break;
      case FieldType::kU16:
        highest = 0xFFFF;
        break;
      case FieldType::kI16:
        highest = 0x7FFF;
        lowestMagnitude = 0x8000;
        break;
      case FieldType::kU32:
        highest = 0xFFFFFFFF;
        break;
      case FieldType::kI32:
        highest = 0x7FFFFFFF;
        lowestMagnitude = 0x80000000;
        break;
      case FieldType::kI64:
        highest = 0x7FFFFFFFFFFFFFFF;
        lowestMagnitude = 0x8000000000000000;
        break;
      default:
        break;
    }
    // The overflow flag is needed because from_chars leaves magnitude unchanged in that case, and
    // its 0 would pass the range test.
    if (overflow || (negative ? magnitude > lowestMagnitude : magnitude > highest)) {
      const std::string text =
          value.kind == Json::Kind::kNumber ? value.number : oxString::ToNarrow(value.text);
      Fail(value, path, "value " + text + " is out of range for " + TypeName(field.type), false);
    }
    // The subtraction wraps in unsigned arithmetic, so it also works for the lowest i64, whose
    // magnitude 0x8000000000000000 has no positive signed counterpart. For unsigned fields
    // asSigned is not used.
    const std::int64_t asSigned =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    if (negative) {
      if (signedOut != nullptr) *signedOut = asSigned;
    } else if (unsignedOut != nullptr) {
      *unsignedOut = magnitude;
    }
    // The casts select the writer's overload and with it the stored type. The range check above
    // has made sure that they lose nothing.
    switch (field.type) {
      case FieldType::kU8:
        mWriter.Write(static_cast<std::uint8_t>(magnitude));
        break;
      case FieldType::kI8:
        mWriter.Write(static_cast<std::int8_t>(asSigned));
        break;
      case FieldType::kU16:
        mWriter.Write(static_cast<std::uint16_t>(magnitude));
        break;
      case FieldType::kI16:
        mWriter.Write(static_cast<std::int16_t>(asSigned));
        break;
      case FieldType::kU32:
        mWriter.Write(static_cast<std::uint32_t>(magnitude));
        break;
      case FieldType::kI32:
        mWriter.Write(static_cast<std::int32_t>(asSigned));
        break;
      case FieldType::kU64:
        mWriter.Write(magnitude);
        break;
      case FieldType::kI64:
        mWriter.Write(asSigned);
        break;
      default:
        // A size has its own call rather than an overload for its integer type.
        mWriter.WriteSize(magnitude);
        break;
    }
  }

  // The three special values come as strings because JSON numbers cannot express them; any other
  // string is refused as the wrong kind.
  template <typename Float>
  Float Real(const Field& field, const Json& value, const std::string& path) {
    if (value.kind == Json::Kind::kString) {
      if (value.text == L"nan") return std::numeric_limits<Float>::quiet_NaN();
      if (value.text == L"inf") return std::numeric_limits<Float>::infinity();
      if (value.text == L"-inf") return -std::numeric_limits<Float>::infinity();
    }
    if (value.kind != Json::Kind::kNumber) {
      Fail(value, path,
           std::string("expected a number (or \"nan\", \"inf\", \"-inf\") for ") +
               TypeName(field.type),
           true);
    }
    errno = 0;
    char* end = nullptr;
    Float result{};
    if constexpr (std::is_same_v<Float, float>) {
      // Parsed directly as a float: going through double would round twice and could give a
      // neighbouring value.
      result = std::strtof(value.number.c_str(), &end);
    } else {
      result = std::strtod(value.number.c_str(), &end);
    }
    // Infinity from a JSON number means that it was too large, such as 1e39 for an f32. A value
    // too close to zero is not refused.
    if (std::isinf(result)) {
      Fail(value, path, "value " + value.number + " is out of range for " + TypeName(field.type),
           false);
    }
    return result;
  }

  void Text(const Field& field, const Json& value, const std::string& path) {
    if (value.kind != Json::Kind::kString) {
      Fail(value, path, std::string("expected a string for ") + TypeName(field.type), true);
    }
    const std::wstring& text = value.text;
    switch (field.type) {
      case FieldType::kChar:
        if (text.size() != 1 || static_cast<std::uint32_t>(text[0]) > 0xFF) {
          Fail(value, path, "expected one character from \\u0000 to \\u00FF for char", false);
        }
        mWriter.Write(static_cast<char>(static_cast<unsigned char>(text[0])));
        break;
      case FieldType::kWchar:
        // A character above U+FFFF makes two units in ParseString and is therefore refused here.
        if (text.size() != 1) Fail(value, path, "expected one code unit for wchar", false);
        mWriter.Write(text[0]);
        break;
      case FieldType::kStr:
        // The limit applies only where the encoding stores str characters in one byte; with wider
        // ones the units are not checked.
        if (internal::StoredWidth(internal::StoredKind::kStr, mEncoding) == 1) {
          for (const wchar_t unit : text) {
            if (static_cast<std::uint32_t>(unit) > 0xFF) {
              Fail(value, path,
                   "a character above \\u00FF, which a str of 1-byte characters cannot hold "
                   "(see --chars16)",
                   false);
            }
          }
        }
        mWriter.Write(oxString(text));
        break;
      default:
        mWriter.Write(text);
        break;
    }
  }

  // Stores a single value, or a whole group through Members. The value of a group is stored by
  // inner calls of this method, so a refusal by the writer is caught there and reported with the
  // path of that value, not of the group. The two out pointers matter to integers only.
  void One(const Field& field, const Json& value, const std::string& path,
           std::optional<std::uint64_t>* unsignedOut, std::optional<std::int64_t>* signedOut) {
    try {
      switch (field.type) {
        case FieldType::kGroup:
          Members(field.members, value, path);
          return;
        case FieldType::kF32:
          mWriter.Write(Real<float>(field, value, path));
          return;
        case FieldType::kF64: {
          double real = Real<double>(field, value, path);
          // The compact form reads a stored -0 as +0, and gives -0 for a
          // tiny negative binary32: -0 is stored as the tiniest one, so
          // that it decodes as it was written.
          if (mEncoding.compactNumbers && real == 0 && std::signbit(real)) {
            // Comparing with 0 is true for both zeros, so signbit is what singles out -0.
            real = -static_cast<double>(std::numeric_limits<float>::denorm_min());
          }
          mWriter.Write(real);
          return;
        }
        case FieldType::kChar:
        case FieldType::kWchar:
        case FieldType::kStr:
        case FieldType::kWstr:
          Text(field, value, path);
          return;
        case FieldType::kBytes:
          return;  // Stored by the caller.
        default:
          Integer(field, value, path, unsignedOut, signedOut);
          return;
      }
    } catch (const oxException& e) {
      // The writer's refusal: a value its stored width cannot hold.
      Fail(value, path,
           "cannot be stored as " + std::string(TypeName(field.type)) +
               " in this encoding: " + oxString::ToNarrow(e.GetErrorMessage().GetWideString()),
           false);
    }
  }

  oxBasicTypesWriter& mWriter;
  oxStoredEncoding mEncoding;
};

// Returns the first member of that name, or null. The pointer refers into the object, so it is
// valid only as long as the object is.
const Json* Member(const Json& object, const wchar_t* name) {
  for (const auto& member : object.members) {
    if (member.first == name) return &member.second;
  }
  return nullptr;
}

}  // namespace

std::string EncodeError::Describe() const {
  std::string text = "line " + std::to_string(line);
  if (!field.empty()) text += ", field '" + field + "'";
  return text + ": " + reason;
}

// Accepts either one array of records or records simply following one another. The result counts
// the header as a record. The header pointer may be null, and then a header record is an error.
std::uint64_t EncodeJson(DumpInput& input, const Layout& layout, const Layout* header,
                         oxStoredEncoding encoding, oxBinOutputStream& out) {
  JsonReader reader(input);
  oxMemoryIOStream record(4096);
  std::uint64_t count = 0;
  bool inArray = false;
  if (reader.PeekAfterSpace() == '[') {
    reader.Take();
    inArray = true;
    // An empty array has to be caught here, since the loop below would try to parse the ']' as a
    // record. Clearing inArray makes the end of the input a proper stop.
    if (reader.PeekAfterSpace() == ']') {
      reader.Take();
      inArray = false;
    }
  }
  while (true) {
    const int next = reader.PeekAfterSpace();
    if (next < 0) {
      if (inArray) reader.Fail("the input ends inside the array of records");
      break;
    }
    // A stray ']' after a record gets its own message; before any record, Parse refuses it.
    if (!inArray && count != 0 && next == ']') reader.Fail("unexpected ']'");
    const Json value = reader.Parse();
    if (value.kind != Json::Kind::kObject) {
      throw EncodeError{value.line, "",
                        std::string("expected a record object, got ") + KindName(value.kind)};
    }
    const Json* isHeader = Member(value, L"header");
    // Only the literal true marks a header; false or the string "true" leaves an ordinary record.
    const bool headerRecord =
        isHeader != nullptr && isHeader->kind == Json::Kind::kBool && isHeader->boolean;
    if (header != nullptr && count == 0 && !headerRecord) {
      throw EncodeError{value.line, "", "expected the header first ({\"header\":true,...})"};
    }
    // Past this check a header record implies that header is not null, on which the choice of
    // fields below relies.
    if (headerRecord && (header == nullptr || count != 0)) {
      throw EncodeError{
          value.line, "",
          header == nullptr ? "a header, but no --header layout was given" : "a second header"};
    }
    const Json* fields = Member(value, L"fields");
    if (fields == nullptr) throw EncodeError{value.line, "", "a record without \"fields\""};
    // The record is built at the start of one reused block; its bytes end
    // at the position, whatever an earlier, longer record left after it.
    record.SetPosition(0);
    oxBasicTypesWriter writer(&record, encoding);
    FieldEncoder(writer, encoding)
        .Members(headerRecord ? header->fields : layout.fields, *fields, "");
    // Writing began at position 0, so the position is now the record's length.
    std::uint64_t size = record.GetPosition();
    if (size != 0) out.Write(record.GetBuffer(), size);
    ++count;
    // Separators belong to the array form; loose records need none. After a comma the loop expects
    // another record, so a ']' there is refused by Parse.
    if (inArray) {
      const int separator = reader.PeekAfterSpace();
      reader.Take();
      if (separator < 0) reader.Fail("the input ends inside the array of records");
      if (separator == ']') {
        inArray = false;
      } else if (separator != ',') {
        reader.Fail("expected ',' or ']' after a record of the array");
      }
    }
  }
  // With a header layout even an empty input or an empty array is an error, because the header
  // itself is required.
  if (header != nullptr && count == 0) {
    throw EncodeError{reader.Line(), "", "no header (the input is empty)"};
  }
  return count;
}

}  // namespace misc::dump
