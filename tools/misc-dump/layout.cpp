/*
 * Turns the text of a record layout into a tree of fields and works out how few bytes a record can
 * take in each of eight encodings. ParseLayout runs the Parser once: ParseItems and ParseItem call
 * each other for nested groups, moving one shared position through the text, and then Parse checks
 * and measures the finished tree. The minimum sizes are filled in from the innermost fields
 * outwards, since a group's size is the sum of its members'. Bad input ends the parse with a
 * thrown LayoutError, whose Describe gives the message. The remaining functions answer questions
 * about types and finished fields, and the parser uses several of them for its own messages.
 */
#include "tools/misc-dump/layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <set>
#include <system_error>

#include "misc/basictypes/oxStoredEncoding.h"

namespace misc::dump {
namespace {

struct TypeToken {
  const char* name;
  FieldType type;
};

// Parsing, TypeName and TypeList all read this table, so a scalar type added here is known to all
// three. The order only decides how TypeList lists the names.
constexpr TypeToken kTypes[] = {
    {"u8", FieldType::kU8},     {"i8", FieldType::kI8},   {"char", FieldType::kChar},
    {"u16", FieldType::kU16},   {"i16", FieldType::kI16}, {"wchar", FieldType::kWchar},
    {"u32", FieldType::kU32},   {"i32", FieldType::kI32}, {"u64", FieldType::kU64},
    {"i64", FieldType::kI64},   {"f32", FieldType::kF32}, {"f64", FieldType::kF64},
    {"size", FieldType::kSize}, {"str", FieldType::kStr}, {"wstr", FieldType::kWstr},
};

constexpr const char* kBytesToken = "bytes";

// The cast matters where char is signed: a byte above 0x7F would be negative, and the <cctype>
// functions are undefined for such values.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsName(const std::string& text) {
  if (text.empty() || !IsNameStart(text[0])) return false;
  for (char c : text) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// The scalar types are the stored kinds, in their order: their widths come
// from the one description of the stored forms.
static_assert(static_cast<int>(FieldType::kWstr) == static_cast<int>(internal::StoredKind::kWstr) &&
              static_cast<std::size_t>(FieldType::kWstr) + 1 == internal::kStoredKindCount);

// The fewest bytes a scalar takes in the encoding of `index` (EncodingIndex):
// its stored width, or for a string the width of its size (it may hold no
// character).
std::uint64_t ScalarBytes(FieldType type, std::size_t index) {
  const oxStoredEncoding encoding = internal::StoredEncodingFromBits(static_cast<unsigned>(index));
  if (type == FieldType::kStr || type == FieldType::kWstr) {
    return internal::StoredWidth(internal::StoredKind::kSize, encoding);
  }
  // The cast between the enums relies on the matching order that the static_assert above guards in
  // part; a type inserted in only one of them would get the wrong width.
  return internal::StoredWidth(static_cast<internal::StoredKind>(type), encoding);
}

// Dividing first finds the overflow without causing it. For a = 8 and b = 2^61 the product would
// wrap to 0 and a huge array would look empty; here max / 8 is 2^61 - 1, so the result is the
// maximum instead.
std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The fewest bytes the whole of `field` takes (all items of an array).
std::uint64_t WholeBytes(const Field& field, std::size_t index) {
  if (field.type == FieldType::kBytes) {
    // A length read from another field can be 0 in the data, so only a fixed length adds to the
    // minimum. Counted arrays below follow the same rule.
    return field.count.kind == Count::Kind::kFixed ? field.count.fixed : 0;
  }
  if (!field.IsArray()) return field.minItemBytes[index];
  if (field.count.kind == Count::Kind::kField) return 0;
  return SaturatedProduct(field.count.fixed, field.minItemBytes[index]);
}

// Recursive descent over the layout text. White space and comments separate
// items; an item is [NAME ':'] (TYPE | 'bytes' | '{' ITEMS '}') ['[' COUNT ']'].
class Parser {
 public:
  // mText is a reference, so the text must outlive the parser.
  explicit Parser(const std::string& text)
      : mText(text), mMultiline(text.find('\n') != std::string::npos) {}

  Layout Parse() {
    Layout layout;
    // At the top level ParseItems returns only at the end of the text, because a stray '}' throws;
    // no check for leftover text is needed.
    layout.fields = ParseItems(false);
    if (layout.fields.empty()) {
      throw LayoutError{"", 0, 0, "the layout is empty (give at least one type, e.g. \"u32 str\")"};
    }
    // A record of no bytes would repeat without end over the same offset.
    for (std::size_t e = 0; e < 8; ++e) {
      // The minimum must be above 0 in all eight encodings. "n:u32 bytes[n]" passes because n
      // itself takes space, while "u32[0]" or "bytes[0]" alone is rejected.
      std::uint64_t least = 0;
      for (const Field& field : layout.fields) least = SaturatedSum(least, WholeBytes(field, e));
      if (least == 0) {
        throw LayoutError{"", 0, 0,
                          "the layout may take no bytes (a record must hold at least one)"};
      }
    }
    // Looking at the top level is enough: nested fields exist only inside a group, and the group
    // itself already clears the flag.
    for (const Field& field : layout.fields) {
      if (field.type == FieldType::kBytes || field.type == FieldType::kGroup || field.IsArray()) {
        layout.flat = false;
      }
    }
    Measure(layout.fields, 0, layout);
    return layout;
  }

 private:
  // An array and a group each add a level, so an array of groups adds two: "g:{a:u8}[3]" has depth
  // 2. Generated names count towards longestName, as they are set by now.
  static void Measure(const std::vector<Field>& fields, std::size_t depth, Layout& layout) {
    for (const Field& field : fields) {
      layout.longestName = std::max(layout.longestName, field.name.size());
      std::size_t inner = depth;
      if (field.IsArray()) ++inner;
      if (field.type == FieldType::kGroup) ++inner;
      layout.depth = std::max(layout.depth, inner);
      Measure(field.members, inner, layout);
    }
  }

  void SkipSpace() {
    while (mPos < mText.size()) {
      if (IsSpace(mText[mPos])) {
        ++mPos;
      } else if (mText[mPos] == '#') {
        while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
      } else {
        break;
      }
    }
  }

  bool At(char c) const { return mPos < mText.size() && mText[mPos] == c; }

  // Reads up to white space, a comment, a brace or a bracket, and, unless
  // `colonEnds` is false, a colon.
  std::string Word(bool colonEnds) {
    // The word is empty when the position is already on a stopping character or at the end;
    // callers then use At to see which. With colonEnds false, "a:b:c" gives the type text "b:c",
    // which is reported whole as unknown.
    const std::size_t start = mPos;
    while (mPos < mText.size()) {
      const char c = mText[mPos];
      if (IsSpace(c) || c == '#' || c == '{' || c == '}' || c == '[' || c == ']') break;
      if (colonEnds && c == ':') break;
      ++mPos;
    }
    return mText.substr(start, mPos - start);
  }

  [[noreturn]] void Fail(std::size_t start, std::size_t index, const std::string& reason) const {
    std::size_t end = start;
    while (end < mText.size() && !IsSpace(mText[end])) ++end;
    std::size_t lineStart = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < start; ++i) {
      if (mText[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    throw LayoutError{mText.substr(start, end - start), index, start - lineStart + 1, reason,
                      mMultiline ? line : 0};
  }

  std::vector<Field> ParseItems(bool inGroup) {
    std::vector<Field> fields;
    // A fresh set for each call makes names unique within one group only; another group may use
    // them again.
    std::set<std::string> names;
    while (true) {
      SkipSpace();
      if (mPos == mText.size()) return fields;
      if (At('}')) {
        // The '}' stays unread for ParseItem, which checks for it and steps over it.
        if (inGroup) return fields;
        Fail(mPos, ++mIndex, "'}' without a '{' before it");
      }
      const std::size_t start = mPos;
      // A copy is needed because nested items advance mIndex; an error found after a group's '}'
      // must still carry the group's own number.
      const std::size_t index = ++mIndex;
      Field field = ParseItem(start, index, fields);
      // The number is the position among the siblings, so "u16 u8[f1]" can refer to the unnamed
      // first field. A generated name can also clash: in "f2:u8 u8" the second field becomes f2
      // and fails as a duplicate.
      if (field.name.empty()) field.name = "f" + std::to_string(fields.size() + 1);
      if (!names.insert(field.name).second) {
        Fail(start, index, "duplicate field name '" + field.name + "'");
      }
      fields.push_back(std::move(field));
    }
  }

  Field ParseItem(std::size_t start, std::size_t index, const std::vector<Field>& siblings) {
    const auto fail = [&](const std::string& reason) { Fail(start, index, reason); };
    Field field{};
    std::string word = Word(true);
    std::string typeText = word;
    // The colon must touch both the name and the type: "a : u8" reads "a" as a type, and "a: u8"
    // finds no type after the colon.
    if (At(':')) {
      if (word.empty()) fail("empty field name before ':'");
      if (!IsName(word)) {
        fail("bad field name '" + word + "' (a letter or '_', then letters, digits or '_')");
      }
      field.name = word;
      ++mPos;
      typeText = Word(false);
      if (typeText.empty() && !At('{')) fail("no type after ':'");
    }
    if (typeText.empty() && At('{')) {
      ++mPos;
      field.type = FieldType::kGroup;
      field.members = ParseItems(true);
      // ParseItems(true) also returns at the end of the text, so this is where an unclosed group
      // is noticed.
      if (!At('}')) fail("the group's '{' is not closed by a '}'");
      ++mPos;
      if (field.members.empty()) fail("empty group (give at least one field between '{' and '}')");
      for (std::size_t e = 0; e < 8; ++e) {
        std::uint64_t sum = 0;
        for (const Field& member : field.members) sum = SaturatedSum(sum, WholeBytes(member, e));
        field.minItemBytes[e] = sum;
      }
    } else if (typeText == kBytesToken) {
      field.type = FieldType::kBytes;
    } else {
      const TypeToken* found = nullptr;
      for (const TypeToken& t : kTypes) {
        if (typeText == t.name) found = &t;
      }
      if (found == nullptr) {
        // Raw bytes take a count, so they are not among the scalar types.
        fail("unknown type '" + typeText + "' (known types: " + TypeList() + " " + kBytesToken +
             "[N])");
      }
      field.type = found->type;
      for (std::size_t e = 0; e < 8; ++e) field.minItemBytes[e] = ScalarBytes(field.type, e);
    }
    if (At('[')) {
      ++mPos;
      const std::string count = Word(false);
      if (!At(']')) fail("the count's '[' is not closed by a ']'");
      ++mPos;
      ParseCount(count, siblings, field, fail);
    } else if (field.type == FieldType::kBytes) {
      fail("bytes needs a length: bytes[N] or bytes[FIELD]");
    }
    // Items need a separator, so "u8[2]x" fails, but a closing brace or a comment may follow
    // directly.
    if (mPos < mText.size() && !IsSpace(mText[mPos]) && mText[mPos] != '}' && mText[mPos] != '#') {
      fail(std::string("unexpected '") + mText[mPos] + "' after the field");
    }
    if (field.IsArray()) {
      for (std::size_t e = 0; e < 8; ++e) {
        // With at least one byte per item, the data itself limits how many items can be read,
        // whatever the count says. "{bytes[0]}[5]" fails here.
        if (field.minItemBytes[e] == 0) fail("the items of this array may take no bytes");
      }
    }
    return field;
  }

  template <typename Fail>
  static void ParseCount(const std::string& count, const std::vector<Field>& siblings, Field& field,
                         const Fail& fail) {
    if (count.empty()) fail("empty count in '[]' (give a number or an earlier field)");
    // A name cannot start with a digit, so the first character settles whether this is a number or
    // a field.
    if (std::isdigit(static_cast<unsigned char>(count[0])) != 0) {
      const char* end = count.data() + count.size();
      const std::from_chars_result result = std::from_chars(count.data(), end, field.count.fixed);
      // Overflow shows in ec, and trailing characters in ptr: "12x" stops at the 'x', short of the
      // end.
      if (result.ec != std::errc() || result.ptr != end) {
        fail("bad count '" + count + "' (a number up to 18446744073709551615, or a field name)");
      }
      field.count.kind = Count::Kind::kFixed;
      return;
    }
    // siblings holds only the fields finished before this one in the same group, so the count's
    // value comes earlier in the record than the array. source is an index within that group, not
    // within the whole layout.
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i].name != count) continue;
      if (!IsInteger(siblings[i].type) || siblings[i].IsArray()) {
        fail("count field '" + count + "' is " + DescribeType(siblings[i]) + ", not an integer");
      }
      field.count.kind = Count::Kind::kField;
      field.count.source = i;
      field.count.sourceName = count;
      return;
    }
    fail("count '" + count + "' is not an earlier field of the same group");
  }

  const std::string& mText;
  bool mMultiline;
  std::size_t mPos = 0;
  std::size_t mIndex = 0;  // Items seen so far.
};

}  // namespace

const char* TypeName(FieldType type) noexcept {
  if (type == FieldType::kBytes) return kBytesToken;
  if (type == FieldType::kGroup) return "{}";
  for (const TypeToken& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "?";
}

std::string TypeList() {
  std::string list;
  for (const TypeToken& t : kTypes) {
    if (!list.empty()) list += ' ';
    list += t.name;
  }
  return list;
}

// The character types are left out, so a char or wchar field cannot serve as a count.
bool IsInteger(FieldType type) noexcept {
  switch (type) {
    case FieldType::kU8:
    case FieldType::kI8:
    case FieldType::kU16:
    case FieldType::kI16:
    case FieldType::kU32:
    case FieldType::kI32:
    case FieldType::kU64:
    case FieldType::kI64:
    case FieldType::kSize:
      return true;
    default:
      return false;
  }
}

std::optional<std::uint64_t> FixedRecordBytes(const std::vector<Field>& fields, std::size_t index) {
  std::uint64_t total = 0;
  for (const Field& field : fields) {
    // These checks must come before the sum, since WholeBytes gives only a minimum for counted
    // parts and strings. Even "str[0]" yields no fixed size.
    if (field.count.kind == Count::Kind::kField) return std::nullopt;
    if (field.type == FieldType::kStr || field.type == FieldType::kWstr) return std::nullopt;
    if (field.type == FieldType::kGroup && !FixedRecordBytes(field.members, index)) {
      return std::nullopt;
    }
    // Without strings or counted parts a field's fewest bytes are its bytes.
    total = SaturatedSum(total, WholeBytes(field, index));
  }
  return total;
}

std::string DescribeType(const Field& field) {
  std::string text = field.type == FieldType::kGroup ? "{...}" : TypeName(field.type);
  if (field.count.kind == Count::Kind::kFixed) {
    text += "[" + std::to_string(field.count.fixed) + "]";
  } else if (field.count.kind == Count::Kind::kField) {
    text += "[" + field.count.sourceName + "]";
  }
  return text;
}

std::string LayoutError::Describe() const {
  // Index 0 marks an error about the layout as a whole, which has no token or place to show; items
  // are numbered from 1.
  if (index == 0) return reason;
  const std::string where =
      line == 0 ? "column " + std::to_string(column)
                : "line " + std::to_string(line) + ", column " + std::to_string(column);
  return "token " + std::to_string(index) + " '" + token + "' at " + where + ": " + reason;
}

Layout ParseLayout(const std::string& text) { return Parser(text).Parse(); }

}  // namespace misc::dump
