// UTF-8 <-> UTF-32 conversions with the calling convention of platform.h; the
// narrow encoding of POSIX systems is UTF-8, so both pairs of platform.h are these.
//
// Decoding replaces each maximal ill-formed subpart of the input with one
// U+FFFD, the practice the Unicode Standard recommends (and the one the Win32
// conversion follows for its UTF-8 code page). Encoding replaces a value that
// is no Unicode scalar value (a surrogate, a negative value, or one above
// U+10FFFF) with U+FFFD.

#include <cstddef>
#include <limits>

#include "misc/internal/platform/platform.h"

namespace misc::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Resolves the -1 convention; returns false for lengths the convention rejects.
template <typename Char>
bool ResolveLength(const Char* text, int length, std::size_t& resolved) {
  if (text == nullptr || length == 0 || length < -1) return false;
  if (length > 0) {
    resolved = static_cast<std::size_t>(length);
    return true;
  }
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  resolved = n + 1;  // The terminating zero is converted too.
  return resolved <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

// Decodes one code point starting at text[i] and advances i past it.
char32_t DecodeOne(const unsigned char* text, std::size_t size, std::size_t& i) {
  const unsigned char lead = text[i++];
  if (lead < 0x80) return lead;

  int trail = 0;
  char32_t value = 0;
  unsigned char low = 0x80;  // Allowed range of the first continuation byte.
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

int EncodedLength(char32_t value) {
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  if (value < 0x10000) return 3;
  return 4;
}

void Encode(char32_t value, char* out, int length) {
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

char32_t ScalarValue(wchar_t unit) {
  // wchar_t is signed here; a negative code unit is no scalar value and is
  // refused just below, so the sign extension is wanted.
  const auto value =
      static_cast<std::int64_t>(unit);  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
  if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  return static_cast<char32_t>(value);
}

}  // namespace

int NarrowToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  std::size_t size = 0;
  if (!ResolveLength(text, length, size)) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const bool writing = out != nullptr && capacity > 0;

  std::size_t produced = 0;
  for (std::size_t i = 0; i < size;) {
    const char32_t value = DecodeOne(bytes, size, i);
    if (writing) {
      if (produced == static_cast<std::size_t>(capacity)) return 0;
      out[produced] = static_cast<wchar_t>(value);
    }
    ++produced;
  }
  return static_cast<int>(produced);
}

int WideToNarrow(const wchar_t* text, int length, char* out, int capacity) noexcept {
  std::size_t size = 0;
  if (!ResolveLength(text, length, size)) return 0;
  const bool writing = out != nullptr && capacity > 0;

  std::size_t produced = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char32_t value = ScalarValue(text[i]);
    const int n = EncodedLength(value);
    if (produced + static_cast<std::size_t>(n) >
        static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return 0;
    }
    if (writing) {
      if (produced + static_cast<std::size_t>(n) > static_cast<std::size_t>(capacity)) return 0;
      Encode(value, out + produced, n);
    }
    produced += static_cast<std::size_t>(n);
  }
  return static_cast<int>(produced);
}

// The narrow encoding is UTF-8 here.
int Utf8ToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  return NarrowToWide(text, length, out, capacity);
}

int WideToUtf8(const wchar_t* text, int length, char* out, int capacity) noexcept {
  return WideToNarrow(text, length, out, capacity);
}

}  // namespace misc::platform
