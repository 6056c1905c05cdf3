#include "tools/misc-dump/decoder.h"

#include <stdexcept>

#include "misc/exceptions/oxException.h"
#include "misc/strings/oxString.h"

namespace misc::dump {
namespace {

template <typename T>
T ReadAs(oxCompilerBIBasicTypes& reader) {
  T value{};
  reader.Read(value);
  return value;
}

[[noreturn]] void ThrowFieldError(std::uint64_t record, std::size_t index, const Field& field,
                                  std::uint64_t offset, const oxException& cause) {
  const std::string where = "record " + std::to_string(record) + ", field " +
                            std::to_string(index + 1) + " '" + field.name + "' (" +
                            TypeName(field.type) + ") at byte offset " + std::to_string(offset) +
                            ": cannot decode";
  oxException(0, oxString(where.c_str()), &cause).Throw();
}

}  // namespace

Value DecodeField(oxCompilerBIBasicTypes& reader, FieldType type) {
  switch (type) {
    case FieldType::kU8:
      return std::uint64_t{ReadAs<std::uint8_t>(reader)};
    case FieldType::kI8:
      return std::int64_t{ReadAs<std::int8_t>(reader)};
    case FieldType::kChar:
      return std::wstring(1,
                          static_cast<wchar_t>(static_cast<unsigned char>(ReadAs<char>(reader))));
    case FieldType::kU16:
      return std::uint64_t{ReadAs<std::uint16_t>(reader)};
    case FieldType::kI16:
      return std::int64_t{ReadAs<std::int16_t>(reader)};
    case FieldType::kWchar:
      return std::wstring(1, ReadAs<wchar_t>(reader));
    case FieldType::kU32:
      return std::uint64_t{ReadAs<std::uint32_t>(reader)};
    case FieldType::kI32:
      return std::int64_t{ReadAs<std::int32_t>(reader)};
    case FieldType::kU64:
      return ReadAs<std::uint64_t>(reader);
    case FieldType::kI64:
      return ReadAs<std::int64_t>(reader);
    case FieldType::kF32:
      return ReadAs<float>(reader);
    case FieldType::kF64:
      return ReadAs<double>(reader);
    case FieldType::kSize:
      return reader.ReadSize();
    case FieldType::kStr:
      return ReadAs<oxString>(reader).GetWideString();
    case FieldType::kWstr:
      return ReadAs<std::wstring>(reader);
  }
  return std::uint64_t{0};
}

void DecodeRecord(oxCompilerBIBasicTypes& reader, DumpInput& input, const Layout& layout,
                  std::uint64_t record, std::vector<Value>& values) {
  values.clear();
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const Field& field = layout.fields[i];
    const std::uint64_t offset = input.Offset();
    try {
      values.push_back(DecodeField(reader, field.type));
    } catch (const oxException& cause) {
      ThrowFieldError(record, i, field, offset, cause);
    } catch (const std::length_error&) {
      // A stored size that no string can hold: the reader refuses it before
      // reading any character.
      const oxException cause(0, L"the stored size is larger than any string can hold", nullptr);
      ThrowFieldError(record, i, field, offset, cause);
    }
  }
}

}  // namespace misc::dump
