#include "tools/misc-dump/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <type_traits>

namespace misc::dump {
namespace {

std::string Hex(std::uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

template <typename Float>
std::string FormatFloat(Float value, bool json) {
  if (std::isnan(value)) return json ? "\"nan\"" : "nan";
  if (std::isinf(value)) {
    const char* text = value < 0 ? "-inf" : "inf";
    return json ? std::string("\"") + text + "\"" : text;
  }
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string QuoteText(const std::wstring& text) {
  std::string quoted = "\"";
  for (wchar_t unit : text) {
    const auto code = static_cast<std::uint32_t>(unit);
    switch (code) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (code >= 0x20 && code < 0x7F) {
          quoted += static_cast<char>(code);
        } else if (code <= 0xFFFF) {
          quoted += "\\u" + Hex(code, 4);
        } else {
          quoted += "\\u{" + Hex(code, 6) + "}";
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string FormatValue(const Value& value, bool json) {
  return std::visit(
      [json](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::wstring>) {
          return QuoteText(v);
        } else if constexpr (std::is_floating_point_v<T>) {
          return FormatFloat(v, json);
        } else {
          return std::to_string(v);
        }
      },
      value);
}

std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  std::string line = "record " + std::to_string(record) + " @" + std::to_string(offset) + ":";
  for (std::size_t i = 0; i < values.size() && i < layout.fields.size(); ++i) {
    line += ' ';
    line += layout.fields[i].name;
    line += '=';
    line += FormatValue(values[i], false);
  }
  return line;
}

std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values) {
  std::string line = "{\"record\":" + std::to_string(record) +
                     ",\"offset\":" + std::to_string(offset) + ",\"fields\":{";
  for (std::size_t i = 0; i < values.size() && i < layout.fields.size(); ++i) {
    if (i != 0) line += ',';
    line += '"';
    line += layout.fields[i].name;  // Names are letters, digits and '_': nothing to escape.
    line += "\":";
    line += FormatValue(values[i], true);
  }
  line += "}}";
  return line;
}

}  // namespace misc::dump
