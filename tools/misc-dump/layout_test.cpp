#include "tools/misc-dump/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace misc::dump {
namespace {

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
  ASSERT_EQ(layout.fields.size(), 15U);
  std::string rebuilt;
  for (const Field& field : layout.fields) {
    if (!rebuilt.empty()) rebuilt += ' ';
    rebuilt += TypeName(field.type);
  }
  EXPECT_EQ(rebuilt, all);
}

TEST(Layout, BadLayoutsNameTheTokenAndItsPosition) {
  struct Case {
    std::string text;
    std::string token;
    std::size_t index;
    std::size_t column;
    std::string describe;
  };
  const std::string known = "(known types: " + TypeList() + ")";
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
    try {
      ParseLayout(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const LayoutError& e) {
      EXPECT_EQ(e.token, c.token);
      EXPECT_EQ(e.index, c.index);
      EXPECT_EQ(e.column, c.column);
      EXPECT_EQ(e.Describe(), c.describe);
    }
  }
}

}  // namespace
}  // namespace misc::dump
