#include "tools/misc-dump/decoder.h"

#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/strings/oxString.h"

// Speed: a string's characters are read from the input in one call and
// widened here, instead of one reader call (two virtual calls) per
// character; on a log of short strings that is most of the decoding time.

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

[[noreturn]] void ThrowSizeRefused(const std::string& why) {
  oxException(0, oxString(why.c_str()), nullptr).Throw();
}

// The string held by `slot`, made one if it holds another kind of value.
std::wstring& TextOf(Value& slot) {
  if (auto* held = std::get_if<std::wstring>(&slot)) return *held;
  return slot.emplace<std::wstring>();
}

}  // namespace

// Checks a stored size against what the input can still hold; THROWS
// misc::oxException naming the size and the bytes left when it cannot.
std::size_t RecordDecoder::ReadStringSize(std::uint64_t unitBytes) {
  const std::uint64_t size = mReader.ReadSize();
  if (const std::optional<std::uint64_t> left = mInput.BytesLeft()) {
    // Characters of one or two bytes: a shift, where a division by a
    // variable would cost more than the rest of the check.
    const std::uint64_t fit = unitBytes == 1 ? *left : *left >> 1;
    if (size > fit) {
      ThrowSizeRefused("stored size " + std::to_string(size) + " (characters of " +
                       std::to_string(unitBytes) + (unitBytes == 1 ? " byte" : " bytes") +
                       ") is larger than the " + std::to_string(*left) + " bytes left");
    }
  } else if (size > mSettings.maxStringSize) {
    ThrowSizeRefused("stored size " + std::to_string(size) + " is above the limit of " +
                     std::to_string(mSettings.maxStringSize) +
                     " characters for an input of unknown length (see --max-string)");
  }
  return static_cast<std::size_t>(size);
}

void RecordDecoder::ReadCharacters(std::wstring& text, std::size_t size, std::size_t unitBytes) {
  const std::size_t bytes = size * unitBytes;  // The size check keeps it within the input.
  // Grown only: a resize down and up again would fill the bytes each time.
  if (mBytes.size() < bytes) mBytes.resize(bytes);
  std::uint64_t count = bytes;
  if (bytes != 0) mInput.Read(mBytes.data(), count);
  if (count != bytes) ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream);
  text.resize(size);
  const std::uint8_t* from = mBytes.data();
  if (unitBytes == 1) {
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<wchar_t>(from[i]);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      text[i] = static_cast<wchar_t>(from[2 * i] | (from[2 * i + 1] << 8));
    }
  }
}

void RecordDecoder::DecodeField(FieldType type, Value& slot) {
  switch (type) {
    case FieldType::kU8:
      slot = std::uint64_t{ReadAs<std::uint8_t>(mReader)};
      return;
    case FieldType::kI8:
      slot = std::int64_t{ReadAs<std::int8_t>(mReader)};
      return;
    case FieldType::kChar: {
      const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(ReadAs<char>(mReader)));
      TextOf(slot).assign(1, unit);
      return;
    }
    case FieldType::kU16:
      slot = std::uint64_t{ReadAs<std::uint16_t>(mReader)};
      return;
    case FieldType::kI16:
      slot = std::int64_t{ReadAs<std::int16_t>(mReader)};
      return;
    case FieldType::kWchar: {
      const auto unit = ReadAs<wchar_t>(mReader);
      TextOf(slot).assign(1, unit);
      return;
    }
    case FieldType::kU32:
      slot = std::uint64_t{ReadAs<std::uint32_t>(mReader)};
      return;
    case FieldType::kI32:
      slot = std::int64_t{ReadAs<std::int32_t>(mReader)};
      return;
    case FieldType::kU64:
      slot = ReadAs<std::uint64_t>(mReader);
      return;
    case FieldType::kI64:
      slot = ReadAs<std::int64_t>(mReader);
      return;
    case FieldType::kF32:
      slot = ReadAs<float>(mReader);
      return;
    case FieldType::kF64:
      slot = ReadAs<double>(mReader);
      return;
    case FieldType::kSize:
      slot = mReader.ReadSize();
      return;
    case FieldType::kStr: {
      // The text value's characters: 16-bit units or single bytes.
      const std::size_t unitBytes =
          internal::StoredWidth(internal::StoredKind::kStr, mSettings.encoding);
      ReadCharacters(TextOf(slot), ReadStringSize(unitBytes), unitBytes);
      return;
    }
    case FieldType::kWstr:
      // A wide string's characters are 16-bit units whatever the flags.
      ReadCharacters(TextOf(slot), ReadStringSize(2), 2);
      return;
  }
}

void RecordDecoder::Decode(const Layout& layout, std::uint64_t record, std::vector<Value>& values) {
  values.resize(layout.fields.size());
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const Field& field = layout.fields[i];
    const std::uint64_t offset = mInput.Offset();
    try {
      DecodeField(field.type, values[i]);
    } catch (const oxException& cause) {
      values.resize(i);
      ThrowFieldError(record, i, field, offset, cause);
    } catch (...) {
      values.resize(i);
      throw;
    }
  }
}

}  // namespace misc::dump
