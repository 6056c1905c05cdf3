#include "tools/misc-dump/decoder.h"

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/strings/oxString.h"
#include "tools/misc-dump/platform/inlining.h"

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

std::string RecordName(std::uint64_t record) {
  return record == 0 ? std::string("header") : "record " + std::to_string(record);
}

[[noreturn]] void ThrowAt(std::uint64_t record, std::size_t index, const std::string& path,
                          const std::string& type, std::uint64_t offset, const oxException& cause) {
  const std::string where = RecordName(record) + ", field " + std::to_string(index + 1) + " '" +
                            path + "' (" + type + ") at byte offset " + std::to_string(offset) +
                            ": cannot decode";
  oxException(0, oxString(where.c_str()), &cause).Throw();
}

[[noreturn]] void ThrowFieldError(std::uint64_t record, std::size_t index, const Field& field,
                                  std::uint64_t offset, const oxException& cause) {
  ThrowAt(record, index, field.name, TypeName(field.type), offset, cause);
}

constexpr std::uint64_t kNoItem = ~std::uint64_t{0};

// "1 byte", "2 bytes".
std::string BytesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

[[noreturn]] void ThrowSizeRefused(const std::string& why) {
  oxException(0, oxString(why.c_str()), nullptr).Throw();
}

// Makes `storage` hold `count` items read from the input. A count it cannot
// hold, or one the memory cannot, fails the field as a refused size does
// (the caller names the record and field), instead of ending the run; `what`
// names the count and is called only then.
template <typename Storage, typename What>
void ResizeFor(Storage& storage, std::uint64_t count, What what) {
  if (count > storage.max_size()) ThrowSizeRefused(what() + " is more than memory can hold");
  try {
    storage.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    ThrowSizeRefused(what() + " is more than memory can hold (out of memory)");
  } catch (const std::length_error&) {
    ThrowSizeRefused(what() + " is more than memory can hold");
  }
}

// The string held by `slot`, made one if it holds another kind of value.
std::wstring& TextOf(Value& slot) {
  if (auto* held = std::get_if<std::wstring>(&slot)) return *held;
  return slot.emplace<std::wstring>();
}

// "stored size 9 (characters of 2 bytes)".
std::string StoredSizeText(std::uint64_t size, std::size_t unitBytes) {
  return "stored size " + std::to_string(size) + " (characters of " + std::to_string(unitBytes) +
         (unitBytes == 1 ? " byte)" : " bytes)");
}

// The refusals of a stored size, out of line (GCC would inline a function
// called once), so that the checks that pass cost no more than their
// comparisons and save no registers for the messages (the DumpProcess/text
// row).
[[noreturn]] MISC_DUMP_NOINLINE void ThrowSizeAboveLeft(std::uint64_t size, std::size_t unitBytes,
                                                        std::uint64_t left) {
  ThrowSizeRefused(StoredSizeText(size, unitBytes) + " is larger than the " + BytesText(left) +
                   " left");
}

[[noreturn]] MISC_DUMP_NOINLINE void ThrowSizeAboveLimit(std::uint64_t size, std::uint64_t limit) {
  ThrowSizeRefused("stored size " + std::to_string(size) + " is above the limit of " +
                   std::to_string(limit) +
                   " characters for an input of unknown length (see --max-string)");
}

[[noreturn]] MISC_DUMP_NOINLINE void ThrowSizeAboveMemory(std::uint64_t size,
                                                          std::size_t unitBytes) {
  ThrowSizeRefused(StoredSizeText(size, unitBytes) + " is more than memory can hold");
}

// Makes `storage` hold `count` items for the characters of a string of
// `size` characters of `unitBytes` bytes, failing as ResizeFor does; out of
// line as the refusals above are.
template <typename Storage>
MISC_DUMP_NOINLINE void ResizeForCharacters(Storage& storage, std::size_t count, std::size_t size,
                                            std::size_t unitBytes) {
  ResizeFor(storage, count, [&] { return StoredSizeText(size, unitBytes); });
}

}  // namespace

// Checks a stored size against what the input can still hold; THROWS
// misc::oxException naming the size and the bytes left when it cannot.
// This and ReadStoredUnits are inlined where a string is read: two calls per
// string cost more than their checks (the DumpProcess/text row).
MISC_DUMP_ALWAYS_INLINE inline std::size_t RecordDecoder::ReadStringSize(std::uint64_t unitBytes) {
  const std::uint64_t size = mReader.ReadSize();
  if (const std::optional<std::uint64_t> left = mInput.BytesLeft()) {
    // Characters of one or two bytes: a shift, where a division by a
    // variable would cost more than the rest of the check.
    if (size > *left >> (unitBytes - 1)) ThrowSizeAboveLeft(size, unitBytes, *left);
  } else if (size > mSettings.maxStringSize) {
    ThrowSizeAboveLimit(size, mSettings.maxStringSize);
  }
  return static_cast<std::size_t>(size);
}

MISC_DUMP_ALWAYS_INLINE inline void RecordDecoder::ReadStoredUnits(std::size_t at, std::size_t size,
                                                                   std::size_t unitBytes) {
  // Within the input when its length is known; from a pipe only the
  // --max-string bound limits it, which may allow more than memory holds.
  // The wide string's bound is checked on both paths, which fail alike.
  if (size > std::wstring().max_size() || size > (mBytes.max_size() - at) >> (unitBytes - 1)) {
    ThrowSizeAboveMemory(size, unitBytes);
  }
  const std::size_t bytes = size * unitBytes;
  if (mBytes.size() - at < bytes) ResizeForCharacters(mBytes, at + bytes, size, unitBytes);
  std::uint64_t count = bytes;
  if (bytes != 0) mInput.Read(mBytes.data() + at, count);
  if (count != bytes) ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream);
}

void RecordDecoder::ReadCharacters(std::wstring& text, std::size_t size, std::size_t unitBytes) {
  ReadStoredUnits(0, size, unitBytes);
  ResizeForCharacters(text, size, size, unitBytes);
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
    case FieldType::kBytes:
    case FieldType::kGroup:
      break;  // Not scalars: read and written by their callers.
  }
}

// Inlined into DecodeFlat's loop: a call per field, with its registers
// saved and restored, cost as much as the switch (the DumpProcess/text row).
MISC_DUMP_ALWAYS_INLINE inline void RecordDecoder::DecodeFlatField(FieldType type,
                                                                   FlatValue& slot) {
  slot.type = type;
  slot.units = 1;
  switch (type) {
    case FieldType::kU8:
      slot.bits = ReadAs<std::uint8_t>(mReader);
      return;
    case FieldType::kI8:
      slot.bits = static_cast<std::uint64_t>(std::int64_t{ReadAs<std::int8_t>(mReader)});
      return;
    case FieldType::kChar:
      slot.bits = static_cast<unsigned char>(ReadAs<char>(mReader));
      return;
    case FieldType::kU16:
      slot.bits = ReadAs<std::uint16_t>(mReader);
      return;
    case FieldType::kI16:
      slot.bits = static_cast<std::uint64_t>(std::int64_t{ReadAs<std::int16_t>(mReader)});
      return;
    case FieldType::kWchar:
      // The reader's unit is at most 16 bits, whatever the width of wchar_t.
      slot.bits = static_cast<std::make_unsigned_t<wchar_t>>(ReadAs<wchar_t>(mReader));
      return;
    case FieldType::kU32:
      slot.bits = ReadAs<std::uint32_t>(mReader);
      return;
    case FieldType::kI32:
      slot.bits = static_cast<std::uint64_t>(std::int64_t{ReadAs<std::int32_t>(mReader)});
      return;
    case FieldType::kU64:
      slot.bits = ReadAs<std::uint64_t>(mReader);
      return;
    case FieldType::kI64:
      slot.bits = static_cast<std::uint64_t>(ReadAs<std::int64_t>(mReader));
      return;
    case FieldType::kF32:
      slot.bits = internal::BitCast<std::uint32_t>(ReadAs<float>(mReader));
      return;
    case FieldType::kF64:
      slot.bits = internal::BitCast<std::uint64_t>(ReadAs<double>(mReader));
      return;
    case FieldType::kSize:
      slot.bits = mReader.ReadSize();
      return;
    case FieldType::kStr:
    case FieldType::kWstr:
      DecodeFlatText(type, slot);
      return;
    case FieldType::kBytes:
    case FieldType::kGroup:
      break;  // Never in a flat layout.
  }
}

void RecordDecoder::ThrowNestedError(std::uint64_t record, std::size_t top, const Field& leaf,
                                     std::uint64_t offset, const oxException& cause) {
  std::string path;
  for (auto it = mPath.rbegin(); it != mPath.rend(); ++it) {  // Gathered innermost first.
    const PathStep& step = *it;
    if (!path.empty()) path += '.';
    path += step.field->name;
    if (step.item != kNoItem) path += "[" + std::to_string(step.item) + "]";
  }
  std::string type = DescribeType(leaf);
  if (!mPath.empty() && mPath.front().item != kNoItem) {
    type = leaf.type == FieldType::kGroup ? "{...}" : TypeName(leaf.type);  // One item.
  }
  ThrowAt(record, top, path, type, offset, cause);
}

Value& RecordDecoder::Next(std::vector<Value>& values) {
  if (mUsed == values.size()) values.emplace_back();
  return values[mUsed++];
}

std::uint64_t RecordDecoder::CheckedCount(const Field& field, const std::vector<Value>& values,
                                          std::size_t base) {
  // The messages are made only on a failure: this runs once per array.
  const auto from = [&] {
    return field.count.kind == Count::Kind::kField ? " from field '" + field.count.sourceName + "'"
                                                   : std::string();
  };
  std::uint64_t count = field.count.fixed;
  if (field.count.kind == Count::Kind::kField) {
    const Value& source = values[mSlots[base + field.count.source]];
    if (const auto* u = std::get_if<std::uint64_t>(&source)) {
      count = *u;
    } else {
      const std::int64_t signedCount = std::get<std::int64_t>(source);
      if (signedCount < 0) {
        ThrowSizeRefused("count " + std::to_string(signedCount) + from() + " is negative");
      }
      count = static_cast<std::uint64_t>(signedCount);
    }
  }
  const bool bytes = field.type == FieldType::kBytes;
  const std::uint64_t itemBytes = bytes ? 1 : field.minItemBytes[mEncoding];
  if (const std::optional<std::uint64_t> left = mInput.BytesLeft()) {
    if (count > *left / itemBytes) {
      ThrowSizeRefused("count " + std::to_string(count) + from() +
                       (bytes ? std::string(" of bytes")
                              : " of items of at least " + std::to_string(itemBytes) +
                                    (itemBytes == 1 ? " byte" : " bytes")) +
                       " is more than the " + BytesText(*left) + " left can hold");
    }
  } else if (count > mSettings.maxStringSize) {
    ThrowSizeRefused("count " + std::to_string(count) + from() + " is above the limit of " +
                     std::to_string(mSettings.maxStringSize) +
                     " for an input of unknown length (see --max-string)");
  }
  return count;
}

void RecordDecoder::DecodeMembers(const std::vector<Field>& fields, std::vector<Value>& values) {
  const std::size_t base = mSlots.size();
  mSlots.resize(base + fields.size());
  for (std::size_t j = 0; j < fields.size(); ++j) {
    mSlots[base + j] = mUsed;
    DecodeItem(fields[j], values, base);
  }
  mSlots.resize(base);
}

void RecordDecoder::DecodeOne(const Field& field, std::vector<Value>& values) {
  if (field.type == FieldType::kGroup) {
    DecodeMembers(field.members, values);
  } else {
    mLeafOffset = mInput.Offset();
    DecodeField(field.type, Next(values));
  }
}

void RecordDecoder::DecodeItem(const Field& field, std::vector<Value>& values, std::size_t base) {
  mLeafOffset = mInput.Offset();
  std::uint64_t item = kNoItem;
  // The path to a failure is gathered as the exception passes each level on
  // its way out, innermost first, so that a record that decodes pays nothing
  // for it (the DumpNestedFormat benchmark row).
  try {
    if (field.type == FieldType::kBytes) {
      const std::uint64_t count = CheckedCount(field, values, base);
      Value& slot = Next(values);
      std::string* held = std::get_if<std::string>(&slot);
      if (held == nullptr) held = &slot.emplace<std::string>();
      ResizeFor(*held, count, [&] { return "count " + std::to_string(count) + " of bytes"; });
      std::uint64_t got = count;
      if (count != 0) mInput.Read(held->data(), got);
      if (got != count) ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream);
    } else if (field.IsArray()) {
      const std::uint64_t count = CheckedCount(field, values, base);
      Next(values) = ArrayCount{count};
      for (item = 0; item < count; ++item) DecodeOne(field, values);
    } else {
      DecodeOne(field, values);
    }
  } catch (const oxException&) {
    mPath.push_back({&field, item});
    throw;
  }
}

void RecordDecoder::Decode(const Layout& layout, std::uint64_t record, std::vector<Value>& values) {
  if (!layout.flat) {
    mUsed = 0;
    mSlots.assign(layout.fields.size(), 0);
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
      mSlots[i] = mUsed;
      mPath.clear();
      try {
        DecodeItem(layout.fields[i], values, 0);
      } catch (const oxException& cause) {
        const Field& leaf = mPath.empty() ? layout.fields[i] : *mPath.front().field;
        ThrowNestedError(record, i, leaf, mLeafOffset, cause);
      }
    }
    values.resize(mUsed);
    return;
  }
  values.resize(layout.fields.size());
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const Field& field = layout.fields[i];
    const std::uint64_t offset = mInput.Offset();
    try {
      DecodeField(field.type, values[i]);
    } catch (const oxException& cause) {
      values.resize(i);
      mLeafOffset = offset;
      ThrowFieldError(record, i, field, offset, cause);
    } catch (...) {
      values.resize(i);
      throw;
    }
  }
}

void RecordDecoder::DecodeFlatText(FieldType type, FlatValue& slot) {
  // A wide string's characters are 16-bit units whatever the flags.
  const std::size_t unitBytes =
      type == FieldType::kWstr
          ? 2
          : internal::StoredWidth(internal::StoredKind::kStr, mSettings.encoding);
  const std::size_t size = ReadStringSize(unitBytes);
  ReadStoredUnits(mBytesUsed, size, unitBytes);
  slot.unitBytes = static_cast<std::uint8_t>(unitBytes);
  slot.units = size;
  slot.bits = mBytesUsed;
  mBytesUsed += size * unitBytes;
  mTextUnits += size;
}

FlatRecord RecordDecoder::DecodeFlat(const Layout& layout, std::uint64_t record) {
  const std::size_t count = layout.fields.size();
  if (mFlat.size() != count) mFlat.resize(count);
  mBytesUsed = 0;
  mTextUnits = 0;
  const Field* const fields = layout.fields.data();
  FlatValue* const values = mFlat.data();
  // A failing field's offset is counted from the record's start, only on a
  // failure: the fields before it were read whole, so their stored bytes are
  // known. An Offset() per field cost more than the rest of the loop (the
  // DumpProcess/text row).
  const std::uint64_t start = mInput.Offset();
  for (std::size_t i = 0; i < count; ++i) {
    try {
      DecodeFlatField(fields[i].type, values[i]);
    } catch (const oxException& cause) {
      std::uint64_t offset = start;
      for (std::size_t j = 0; j < i; ++j) {
        // A scalar's fewest bytes are its stored width, a string's those of its size.
        offset += fields[j].minItemBytes[mEncoding];
        if (fields[j].type == FieldType::kStr || fields[j].type == FieldType::kWstr) {
          offset += values[j].units * values[j].unitBytes;
        }
      }
      mLeafOffset = offset;
      ThrowFieldError(record, i, fields[i], offset, cause);
    }
  }
  return {values, count, mBytes.data(), mTextUnits};
}

}  // namespace misc::dump
