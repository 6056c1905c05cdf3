/*
 * Checks ParseLayout from both sides: the Layout it builds from texts it accepts, and the
 * LayoutError it throws for texts it refuses. Accepted texts are compared field by field,
 * including nested members, counts and the fewest bytes an item takes. Refused texts go through
 * RefusalOf, which turns the exception into a value, and their messages are compared word for
 * word, so a change of wording in the parser shows up here. Most tests walk a table of cases, with
 * the layout text as the trace that tells a failing case apart.
 */
#include "tools/misc-dump/layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace misc::dump {
namespace {

// The error ParseLayout throws for `text`, or nothing when it accepts it.
std::optional<LayoutError> RefusalOf(const std::string& text) {
  try {
    // The parsed Layout is dropped, as only the refusal matters. An exception of another type is
    // not caught here and fails the calling test.
    ParseLayout(text);
  } catch (const LayoutError& e) {
    return e;
  }
  return std::nullopt;
}

// Automatic names count every item, named ones too: in "_a1:u8 f2:i8 char" the only unnamed item
// is the third, so it is called f3, and the f2 given by hand clashes with nothing.
TEST(Layout, ParsesTypesAndNames) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, FieldType>> fields;
  };
  const std::vector<Case> cases = {
      {"u32 i16 f64 str wstr size u64",
       {{"f1", FieldType::kU32},
        {"f2", FieldType::kI16},
        {"f3", FieldType::kF64},
        {"f4", FieldType::kStr},
        {"f5", FieldType::kWstr},
        {"f6", FieldType::kSize},
        {"f7", FieldType::kU64}}},
      {"  id:u32\tname:str\n", {{"id", FieldType::kU32}, {"name", FieldType::kStr}}},
      {"_a1:u8 f2:i8 char",
       {{"_a1", FieldType::kU8}, {"f2", FieldType::kI8}, {"f3", FieldType::kChar}}},
      {"wchar u16 i32 i64 f32",
       {{"f1", FieldType::kWchar},
        {"f2", FieldType::kU16},
        {"f3", FieldType::kI32},
        {"f4", FieldType::kI64},
        {"f5", FieldType::kF32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Layout layout = ParseLayout(c.text);
    // Fatal, because the loop below indexes layout.fields by the expected count and would run past
    // the end of a shorter result.
    ASSERT_EQ(layout.fields.size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(layout.fields[i].name, c.fields[i].first);
      EXPECT_EQ(layout.fields[i].type, c.fields[i].second);
    }
  }
}

TEST(Layout, EveryTypeNameParsesBackToItsType) {
  std::string all = TypeList();
  const Layout layout = ParseLayout(all);
  // One field per scalar type, kU8 to kWstr; `bytes` and groups are not in TypeList. A new scalar
  // type needs this number raised.
  ASSERT_EQ(layout.fields.size(), 15U);
  std::string rebuilt;
  for (const Field& field : layout.fields) {
    if (!rebuilt.empty()) rebuilt += ' ';
    rebuilt += TypeName(field.type);
  }
  // Comparing the joined text checks order as well as spelling: a token parsed to the wrong type
  // comes back under another name.
  EXPECT_EQ(rebuilt, all);
}

// The token is the whole item as written, while the reason quotes only the part at fault: 'x:U32'
// against 'U32'. Columns count every space, so after "id:u32" and two spaces the next item starts
// at 6 + 2 + 1 = 9. An empty layout has no token, so index and column are 0 and the message
// carries no position.
TEST(Layout, BadLayoutsNameTheTokenAndItsPosition) {
  struct Case {
    std::string text;
    std::string token;
    std::size_t index;
    std::size_t column;
    std::string describe;
  };
  // Built from TypeList, so that the expected messages follow the list of types; bytes[N] is added
  // by hand because that list holds scalars only.
  const std::string known = "(known types: " + TypeList() + " bytes[N])";
  const std::vector<Case> cases = {
      {"u32 u33", "u33", 2, 5, "token 2 'u33' at column 5: unknown type 'u33' " + known},
      {"id:u32  x:U32", "x:U32", 2, 9, "token 2 'x:U32' at column 9: unknown type 'U32' " + known},
      {"id:u32 id:u8", "id:u8", 2, 8, "token 2 'id:u8' at column 8: duplicate field name 'id'"},
      {"u8 f1:u8", "f1:u8", 2, 4, "token 2 'f1:u8' at column 4: duplicate field name 'f1'"},
      {":u32", ":u32", 1, 1, "token 1 ':u32' at column 1: empty field name before ':'"},
      {"u8 1x:u32", "1x:u32", 2, 4,
       "token 2 '1x:u32' at column 4: bad field name '1x' (a letter or '_', then letters, digits "
       "or '_')"},
      {"a-b:u8", "a-b:u8", 1, 1,
       "token 1 'a-b:u8' at column 1: bad field name 'a-b' (a letter or '_', then letters, "
       "digits or '_')"},
      {"u8 id:", "id:", 2, 4, "token 2 'id:' at column 4: no type after ':'"},
      {"a:b:u8", "a:b:u8", 1, 1, "token 1 'a:b:u8' at column 1: unknown type 'b:u8' " + known},
      {"", "", 0, 0, "the layout is empty (give at least one type, e.g. \"u32 str\")"},
      {" \t ", "", 0, 0, "the layout is empty (give at least one type, e.g. \"u32 str\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout \"" + c.text + "\"");
    const std::optional<LayoutError> e = RefusalOf(c.text);
    if (!e) {
      // Not fatal, so the remaining cases still run; the `continue` keeps the empty optional from
      // being dereferenced below.
      ADD_FAILURE() << "accepted";
      continue;
    }
    EXPECT_EQ(e->token, c.token);
    EXPECT_EQ(e->index, c.index);
    EXPECT_EQ(e->column, c.column);
    EXPECT_EQ(e->Describe(), c.describe);
  }
}

TEST(Layout, NestedGroupsArraysAndBytes) {
  const Layout layout = ParseLayout(
      "n:u16 points:{x:f64 y:f64}[n] v:f32[3] pad:bytes[4] len:u32 blob:bytes[len] "
      "{k:u8 vals:i16[k]}");
  EXPECT_FALSE(layout.flat);
  ASSERT_EQ(layout.fields.size(), 7U);
  const Field& points = layout.fields[1];
  EXPECT_EQ(points.type, FieldType::kGroup);
  EXPECT_TRUE(points.IsArray());
  EXPECT_EQ(points.count.kind, Count::Kind::kField);
  // An index among the siblings, not a name lookup: n is the first field of the record, hence 0.
  EXPECT_EQ(points.count.source, 0U);
  ASSERT_EQ(points.members.size(), 2U);
  EXPECT_EQ(points.members[1].name, "y");
  // One point: two doubles, 4 bytes each with compact numbers.
  EXPECT_EQ(points.minItemBytes[EncodingIndex(false, false, false)], 16U);
  EXPECT_EQ(points.minItemBytes[EncodingIndex(true, false, false)], 8U);
  EXPECT_EQ(DescribeType(points), "{...}[n]");
  EXPECT_EQ(layout.fields[2].count.fixed, 3U);
  EXPECT_EQ(DescribeType(layout.fields[2]), "f32[3]");
  EXPECT_EQ(layout.fields[3].type, FieldType::kBytes);
  // A count is set here too, but for bytes it is the length of one value, so the field is not an
  // array.
  EXPECT_FALSE(layout.fields[3].IsArray());
  EXPECT_EQ(DescribeType(layout.fields[5]), "bytes[len]");
  // An unnamed group is named by its position; its count refers inside it.
  EXPECT_EQ(layout.fields[6].name, "f7");
  EXPECT_EQ(layout.fields[6].members[1].count.sourceName, "k");
  // The last item puts an array inside a group, which makes two levels.
  EXPECT_EQ(layout.depth, 2U);
  EXPECT_TRUE(ParseLayout("a:u8 b:str").flat);
}

TEST(Layout, LayoutFileTextWithCommentsAndLines) {
  const Layout layout = ParseLayout(
      "# a record\n"
      "count:u32   # how many\n"
      "items:{\n"
      "  id:u16\n"
      "  name:str\n"
      "}[count]\n");
  ASSERT_EQ(layout.fields.size(), 2U);
  EXPECT_EQ(layout.fields[1].members.size(), 2U);
  const std::optional<LayoutError> e = RefusalOf("a:u8\n  b:u33 # x\n");
  ASSERT_TRUE(e) << "accepted";
  // The column starts again on each line, so two spaces of indentation give column 3, while the
  // token number runs on from the line before.
  EXPECT_EQ(e->Describe(),
            "token 2 'b:u33' at line 2, column 3: unknown type 'u33' (known types: " + TypeList() +
                " bytes[N])");
}

// Items are numbered through the nesting, the group itself included: in "n:u8 g:{a:u8[n]}" n is 1,
// g is 2 and a is 3. A token runs to the next white space, so it may carry the group's closing
// brace. An unclosed group is reported at the item that opened it.
TEST(Layout, BadNestedLayoutsNameTheItem) {
  struct Case {
    std::string text;
    std::string describe;
  };
  const std::vector<Case> cases = {
      {"n:u8 a:u8[m]",
       "token 2 'a:u8[m]' at column 6: count 'm' is not an earlier field of the "
       "same group"},
      {"a:u8[n] n:u8",
       "token 1 'a:u8[n]' at column 1: count 'n' is not an earlier field of the "
       "same group"},
      {"s:str a:u8[s]", "token 2 'a:u8[s]' at column 7: count field 's' is str, not an integer"},
      {"n:u8[2] a:u8[n]",
       "token 2 'a:u8[n]' at column 9: count field 'n' is u8[2], not an integer"},
      {"n:u8 g:{a:u8[n]}",
       "token 3 'a:u8[n]}' at column 9: count 'n' is not an earlier field of "
       "the same group"},
      {"pad:bytes",
       "token 1 'pad:bytes' at column 1: bytes needs a length: bytes[N] or "
       "bytes[FIELD]"},
      {"a:u8[3", "token 1 'a:u8[3' at column 1: the count's '[' is not closed by a ']'"},
      {"a:u8[]",
       "token 1 'a:u8[]' at column 1: empty count in '[]' (give a number or an earlier "
       "field)"},
      {"a:u8[99999999999999999999]",
       "token 1 'a:u8[99999999999999999999]' at column 1: bad count '99999999999999999999' (a "
       "number up to 18446744073709551615, or a field name)"},
      {"g:{a:u8", "token 1 'g:{a:u8' at column 1: the group's '{' is not closed by a '}'"},
      {"a:u8 }", "token 2 '}' at column 6: '}' without a '{' before it"},
      {"g:{}",
       "token 1 'g:{}' at column 1: empty group (give at least one field between '{' and "
       "'}')"},
      {"a:u8[2]x", "token 1 'a:u8[2]x' at column 1: unexpected 'x' after the field"},
      {"g:{a:bytes[0]}[4]",
       "token 1 'g:{a:bytes[0]}[4]' at column 1: the items of this array may "
       "take no bytes"},
      {"g:{a:u8 a:u16}", "token 3 'a:u16}' at column 9: duplicate field name 'a'"},
      // A record of no bytes would repeat over one offset without end.
      {"v:f32[0] pad:bytes[0]", "the layout may take no bytes (a record must hold at least one)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout \"" + c.text + "\"");
    const std::optional<LayoutError> e = RefusalOf(c.text);
    if (!e) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    // The message holds token, number and column, so this one comparison covers them all.
    EXPECT_EQ(e->Describe(), c.describe);
  }
}

}  // namespace
}  // namespace misc::dump
