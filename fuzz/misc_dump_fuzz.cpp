// Fuzz target: misc-dump's layouts, decoder, output and way back.
//
// The input is: one byte of flags (bits 0, 1, 2: compact numbers, 16-bit
// characters, 64-bit sizes; bit 3: the data's length is unknown, as from a
// pipe, with a small --max-string; bit 4: the data is JSON to encode rather
// than a binary file to decode), a layout text up to the first newline, and
// the data. A layout the parser refuses ends the run. Otherwise:
//   - binary data is decoded record after record (as --repeat does) to its
//     end or its first bad record; every record's JSON must parse, encoding
//     that JSON must give back the bytes decoded (where the stored form is
//     exact: no compact double and no not-a-number), and decoding the
//     encoded bytes must give the same JSON again;
//   - JSON data is encoded; what is accepted must decode and encode back to
//     the same bytes.
// Nothing may crash or allocate beyond what the bytes can hold (the fuzz
// leg's malloc limit).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "misc/exceptions/oxException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tools/misc-dump/decoder.h"
#include "tools/misc-dump/encode.h"
#include "tools/misc-dump/format.h"
#include "tools/misc-dump/layout.h"

namespace {

using misc::dump::DumpInput;

// Bytes in memory as misc-dump's input, of known or unknown length.
class BytesInput : public DumpInput {
 public:
  BytesInput(const std::uint8_t* data, std::size_t size, bool knownLength)
      : mData(data), mSize(size), mKnown(knownLength) {}

  using DumpInput::Read;
  void Read(void* buffer, std::uint64_t& count) override {
    const std::uint64_t left = mSize - mOffset;
    if (count > left) count = left;
    if (count != 0) std::memcpy(buffer, mData + mOffset, static_cast<std::size_t>(count));
    mOffset += static_cast<std::size_t>(count);
  }
  std::uint64_t Offset() const override { return mOffset; }
  bool AtEnd() override { return mOffset == mSize; }
  std::optional<std::uint64_t> BytesLeft() const override {
    if (!mKnown) return std::nullopt;
    return mSize - mOffset;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mOffset = 0;
  bool mKnown;
};

constexpr std::uint64_t kMostRecords = 256;

bool HasCompactDouble(const std::vector<misc::dump::Field>& fields) {
  for (const misc::dump::Field& field : fields) {
    if (field.type == misc::dump::FieldType::kF64) return true;
    if (HasCompactDouble(field.members)) return true;
  }
  return false;
}

struct Decoded {
  std::string json;         // JSON Lines of the records decoded.
  std::uint64_t bytes = 0;  // The bytes they took.
  bool exact = true;        // No not-a-number among them.
};

Decoded DecodeAll(const std::uint8_t* data, std::size_t size, const misc::dump::Layout& layout,
                  const misc::dump::DecodeSettings& settings, bool knownLength) {
  BytesInput input(data, size, knownLength);
  misc::dump::RecordDecoder decoder(input, settings);
  const misc::dump::RecordForm form(layout, true);
  std::vector<misc::dump::Value> values;
  Decoded decoded;
  for (std::uint64_t record = 1; record <= kMostRecords && !input.AtEnd(); ++record) {
    const std::uint64_t start = input.Offset();
    try {
      decoder.Decode(layout, record, values);
    } catch (const misc::oxException&) {
      break;
    }
    for (const misc::dump::Value& value : values) {
      if (const auto* f = std::get_if<float>(&value); f != nullptr && std::isnan(*f)) {
        decoded.exact = false;
      }
      if (const auto* d = std::get_if<double>(&value); d != nullptr && std::isnan(*d)) {
        decoded.exact = false;
      }
    }
    decoded.json += form.Format(record, start, values) + "\n";
    decoded.bytes = input.Offset();
  }
  return decoded;
}

// The JSON Lines that the flat path (DecodeFlat, as the tool prints a flat
// layout) makes of the same bytes, up to where Decode stopped.
std::string DecodeAllFlat(const std::uint8_t* data, std::size_t size,
                          const misc::dump::Layout& layout,
                          const misc::dump::DecodeSettings& settings, bool knownLength) {
  BytesInput input(data, size, knownLength);
  misc::dump::RecordDecoder decoder(input, settings);
  const misc::dump::RecordForm form(layout, true);
  std::string json;
  for (std::uint64_t record = 1; record <= kMostRecords && !input.AtEnd(); ++record) {
    const std::uint64_t start = input.Offset();
    misc::dump::FlatRecord values{};
    try {
      values = decoder.DecodeFlat(layout, record);
    } catch (const misc::oxException&) {
      break;
    }
    std::string line(form.Bound(values), '\0');
    line.resize(
        static_cast<std::size_t>(form.Write(line.data(), record, start, values) - line.data()));
    json += line + "\n";
  }
  return json;
}

// Encodes JSON Lines; the bytes, or nothing when refused.
std::optional<std::vector<std::uint8_t>> Encode(const std::string& json,
                                                const misc::dump::Layout& layout,
                                                misc::oxStoredEncoding encoding) {
  BytesInput input(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), true);
  misc::oxMemoryIOStream out(256);
  try {
    misc::dump::EncodeJson(input, layout, nullptr, encoding, out);
  } catch (const misc::dump::EncodeError&) {
    return std::nullopt;
  }
  const std::uint8_t* bytes = out.GetBuffer();
  return bytes == nullptr ? std::vector<std::uint8_t>{}
                          : std::vector<std::uint8_t>(bytes, bytes + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const auto* text = reinterpret_cast<const char*>(data + 1);
  const auto* newline = static_cast<const char*>(std::memchr(text, '\n', size - 1));
  if (newline == nullptr) return 0;
  misc::dump::Layout layout;
  try {
    layout = misc::dump::ParseLayout(std::string(text, newline));
  } catch (const misc::dump::LayoutError&) {
    return 0;
  }
  const auto* body = reinterpret_cast<const std::uint8_t*>(newline + 1);
  const std::size_t bodySize = size - static_cast<std::size_t>(body - data);

  misc::dump::DecodeSettings settings;
  settings.encoding.compactNumbers = (flags & 1) != 0;
  settings.encoding.chars16 = (flags & 2) != 0;
  settings.encoding.sizes64 = (flags & 4) != 0;
  settings.maxStringSize = 64;
  const bool knownLength = (flags & 8) == 0;
  const misc::oxStoredEncoding encoding = settings.encoding;
  const bool exactForm = !(encoding.compactNumbers && HasCompactDouble(layout.fields));

  if ((flags & 16) != 0) {
    // JSON from the fuzzer: what is accepted comes back as the same bytes.
    const std::string json(reinterpret_cast<const char*>(body), bodySize);
    const std::optional<std::vector<std::uint8_t>> bytes = Encode(json, layout, encoding);
    if (!bytes) return 0;
    const Decoded decoded = DecodeAll(bytes->data(), bytes->size(), layout, settings, true);
    const std::optional<std::vector<std::uint8_t>> again = Encode(decoded.json, layout, encoding);
    MISC_FUZZ_CHECK(again.has_value());
    if (decoded.bytes == bytes->size() && decoded.exact && exactForm)
      MISC_FUZZ_CHECK(*again == *bytes);
    return 0;
  }

  const Decoded decoded = DecodeAll(body, bodySize, layout, settings, knownLength);
  if (layout.flat) {
    MISC_FUZZ_CHECK(DecodeAllFlat(body, bodySize, layout, settings, knownLength) == decoded.json);
  }
  const std::optional<std::vector<std::uint8_t>> bytes = Encode(decoded.json, layout, encoding);
  MISC_FUZZ_CHECK(bytes.has_value());  // The JSON parses and fits the layout.
  if (decoded.exact && exactForm) {
    MISC_FUZZ_CHECK(bytes->size() == decoded.bytes);
    MISC_FUZZ_CHECK(bytes->empty() || std::memcmp(bytes->data(), body, bytes->size()) == 0);
  }
  const Decoded again = DecodeAll(bytes->data(), bytes->size(), layout, settings, true);
  MISC_FUZZ_CHECK(again.json == decoded.json);
  return 0;
}
