#include "tools/misc-dump/layout.h"

#include <cctype>
#include <set>

namespace misc::dump {
namespace {

struct TypeToken {
  const char* name;
  FieldType type;
};

constexpr TypeToken kTypes[] = {
    {"u8", FieldType::kU8},     {"i8", FieldType::kI8},   {"char", FieldType::kChar},
    {"u16", FieldType::kU16},   {"i16", FieldType::kI16}, {"wchar", FieldType::kWchar},
    {"u32", FieldType::kU32},   {"i32", FieldType::kI32}, {"u64", FieldType::kU64},
    {"i64", FieldType::kI64},   {"f32", FieldType::kF32}, {"f64", FieldType::kF64},
    {"size", FieldType::kSize}, {"str", FieldType::kStr}, {"wstr", FieldType::kWstr},
};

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

}  // namespace

const char* TypeName(FieldType type) noexcept {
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

std::string LayoutError::Describe() const {
  if (index == 0) return reason;
  return "token " + std::to_string(index) + " '" + token + "' at column " + std::to_string(column) +
         ": " + reason;
}

Layout ParseLayout(const std::string& text) {
  Layout layout;
  std::set<std::string> names;
  std::size_t i = 0;
  std::size_t index = 0;
  while (true) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    const std::string token = text.substr(start, i - start);
    ++index;
    const auto fail = [&](const std::string& reason) {
      throw LayoutError{token, index, start + 1, reason};
    };

    const std::size_t colon = token.find(':');
    std::string name = "f" + std::to_string(index);
    std::string typeText = token;
    if (colon != std::string::npos) {
      name = token.substr(0, colon);
      typeText = token.substr(colon + 1);
      if (name.empty()) fail("empty field name before ':'");
      if (!IsName(name)) {
        fail("bad field name '" + name + "' (a letter or '_', then letters, digits or '_')");
      }
      if (typeText.empty()) fail("no type after ':'");
    }
    const TypeToken* found = nullptr;
    for (const TypeToken& t : kTypes) {
      if (typeText == t.name) found = &t;
    }
    if (found == nullptr) fail("unknown type '" + typeText + "' (known types: " + TypeList() + ")");
    if (!names.insert(name).second) fail("duplicate field name '" + name + "'");
    layout.fields.push_back({name, found->type});
  }
  if (layout.fields.empty()) {
    throw LayoutError{"", 0, 0, "the layout is empty (give at least one type, e.g. \"u32 str\")"};
  }
  return layout;
}

}  // namespace misc::dump
