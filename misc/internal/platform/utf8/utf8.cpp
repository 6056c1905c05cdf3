// The UTF-8 codec of utf8.h, and the Utf8 pair of platform.h built on it.

#include "misc/internal/platform/utf8/utf8.h"

#include <cstdint>
#include <limits>

#include "misc/internal/platform/platform.h"

namespace misc::platform {
namespace utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kMaxInt = static_cast<std::size_t>(std::numeric_limits<int>::max());

// Resolves the -1 convention into `resolved`; false for the lengths and inputs
// the convention refuses and for counts above `maxCount`.
template <typename Char>
bool ResolveLength(const Char* text, int length, std::size_t maxCount, std::size_t& resolved) {
  if (text == nullptr || length == 0 || length < -1) return false;
  if (length > 0) {
    resolved = static_cast<std::size_t>(length);
  } else {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    resolved = n + 1;  // The terminating zero is converted too.
  }
  return resolved <= maxCount;
}

// Decodes the code point or the maximal ill-formed subpart that starts at
// text[i] and moves i past it.
char32_t DecodeOne(const unsigned char* text, std::size_t size, std::size_t& i) {
  const unsigned char lead = text[i++];
  if (lead < 0x80) return lead;

  int trail = 0;
  char32_t value = 0;
  unsigned char low = 0x80;  // The range of the first continuation byte.
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // No overlong forms.
    if (lead == 0xED) high = 0x9F;  // No surrogates.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // No overlong forms.
    if (lead == 0xF4) high = 0x8F;  // Nothing above U+10FFFF.
  } else {
    return kReplacement;  // A continuation byte, C0, C1 or F5..FF.
  }

  for (int k = 0; k < trail; ++k) {
    if (i == size || text[i] < low || text[i] > high) {
      return kReplacement;  // The offending byte starts the next sequence.
    }
    value = (value << 6) | (text[i++] & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return value;
}

// The scalar value of the wide text at text[i], or U+FFFD, moving i past it.
template <typename Unit>
char32_t ScalarAt(const Unit* text, std::size_t size, std::size_t& i) {
  // wchar_t is signed on POSIX systems: a negative unit is no scalar value,
  // so the sign is kept and refused below.
  const auto unit =
      static_cast<std::int64_t>(text[i++]);  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
  if (unit < 0 || unit > 0x10FFFF) return kReplacement;
  if constexpr (sizeof(Unit) == 2) {
    if (unit >= 0xD800 && unit <= 0xDBFF && i < size) {
      const auto next =
          static_cast<std::int64_t>(text[i]);  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
      if (next >= 0xDC00 && next <= 0xDFFF) {
        ++i;
        return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      }
    }
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return kReplacement;
  return static_cast<char32_t>(unit);
}

int EncodedLength(char32_t value) {
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  if (value < 0x10000) return 3;
  return 4;
}

void EncodeOne(char32_t value, char* out, int length) {
  if (length == 1) {
    out[0] = static_cast<char>(value);
    return;
  }
  static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int k = length - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80u | (value & 0x3Fu));
    value >>= 6;
  }
  out[0] = static_cast<char>(kLeadMarks[length] | value);
}

}  // namespace

template <typename Unit>
int Decode(const char* text, int length, Unit* out, int capacity, std::size_t maxCount) noexcept {
  std::size_t size = 0;
  if (!ResolveLength(text, length, maxCount, size)) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const bool writing = out != nullptr && capacity > 0;

  // Every unit written stands for at least one byte read (a surrogate pair for
  // four), so the count stays within `size` and so within maxCount.
  std::size_t produced = 0;
  for (std::size_t i = 0; i < size;) {
    char32_t value = DecodeOne(bytes, size, i);
    const std::size_t units = sizeof(Unit) == 2 && value >= 0x10000 ? 2 : 1;
    if (writing) {
      if (produced + units > static_cast<std::size_t>(capacity)) return 0;
      if (units == 2) {
        value -= 0x10000;
        out[produced++] = static_cast<Unit>(0xD800 + (value >> 10));
        out[produced++] = static_cast<Unit>(0xDC00 + (value & 0x3FF));
        continue;
      }
      out[produced] = static_cast<Unit>(value);
    }
    produced += units;
  }
  return static_cast<int>(produced);
}

template <typename Unit>
int Encode(const Unit* text, int length, char* out, int capacity, std::size_t maxCount) noexcept {
  std::size_t size = 0;
  if (!ResolveLength(text, length, maxCount, size)) return 0;
  const bool writing = out != nullptr && capacity > 0;

  std::size_t produced = 0;
  for (std::size_t i = 0; i < size;) {
    const char32_t value = ScalarAt(text, size, i);
    const auto n = static_cast<std::size_t>(EncodedLength(value));
    if (produced + n > maxCount) return 0;
    if (writing) {
      if (produced + n > static_cast<std::size_t>(capacity)) return 0;
      EncodeOne(value, out + produced, static_cast<int>(n));
    }
    produced += n;
  }
  return static_cast<int>(produced);
}

// wchar_t for the platform's entry points; char16_t and char32_t so that the
// tests of every platform reach both forms of wide text.
template int Decode(const char*, int, wchar_t*, int, std::size_t) noexcept;
template int Decode(const char*, int, char16_t*, int, std::size_t) noexcept;
template int Decode(const char*, int, char32_t*, int, std::size_t) noexcept;
template int Encode(const wchar_t*, int, char*, int, std::size_t) noexcept;
template int Encode(const char16_t*, int, char*, int, std::size_t) noexcept;
template int Encode(const char32_t*, int, char*, int, std::size_t) noexcept;

}  // namespace utf8

int Utf8ToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  return utf8::Decode(text, length, out, capacity, utf8::kMaxInt);
}

int WideToUtf8(const wchar_t* text, int length, char* out, int capacity) noexcept {
  return utf8::Encode(text, length, out, capacity, utf8::kMaxInt);
}

}  // namespace misc::platform
