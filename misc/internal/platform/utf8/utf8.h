// The library's own UTF-8 codec, one implementation for every platform: the
// Utf8 pair of platform.h on every platform and the narrow pair on POSIX
// systems (whose narrow encoding is UTF-8) are these functions, so UTF-8 text
// gives the same wide text on Windows and elsewhere, whatever the system's own
// UTF-8 conversion would make of it. Private to the platform layer and its
// tests; never installed.
//
// Wide text is UTF-16 where the code unit has 16 bits (wchar_t on Windows,
// char16_t) and one code point per unit where it has 32 (wchar_t on POSIX
// systems, char32_t).
//
// Decoding replaces each maximal ill-formed subpart of the input with one
// U+FFFD, the practice the Unicode Standard recommends (section 3.9, "U+FFFD
// Substitution of Maximal Subparts"): a lead byte followed by fewer
// continuation bytes than it announces gives one U+FFFD and the next byte
// starts anew; a byte that can start no sequence (80..BF alone, C0, C1,
// F5..FF), and a second byte outside the range its lead allows (an overlong
// form, an encoded surrogate, a value above U+10FFFF), each give one U+FFFD of
// their own. So E2 41 gives U+FFFD U+0041, and E0 80 80 three U+FFFD.
// Encoding replaces every code unit that is no Unicode scalar value (an
// unpaired surrogate; in 32-bit units also a negative value or one above
// U+10FFFF) with U+FFFD; a surrogate pair in 16-bit units is one scalar value.
//
// Both follow the calling convention of platform.h, with one more parameter,
// `maxCount`: the largest count of input units a call takes (-1 resolved to
// the count with the terminator) and of output units it reports. A count
// above it gives 0, as a failure. The platform's entry points pass INT_MAX,
// the largest count of their 32-bit convention; tests pass small ones, so that
// both sides of that limit are reached without gigabytes of text.

#ifndef MISC_INTERNAL_PLATFORM_UTF8_UTF8_H_
#define MISC_INTERNAL_PLATFORM_UTF8_UTF8_H_

#include <cstddef>

namespace misc::platform::utf8 {

// UTF-8 `text` to wide code units of type Unit (wchar_t, char16_t or char32_t).
template <typename Unit>
int Decode(const char* text, int length, Unit* out, int capacity, std::size_t maxCount) noexcept;

// Wide code units of type Unit to UTF-8.
template <typename Unit>
int Encode(const Unit* text, int length, char* out, int capacity, std::size_t maxCount) noexcept;

}  // namespace misc::platform::utf8

#endif  // MISC_INTERNAL_PLATFORM_UTF8_UTF8_H_
