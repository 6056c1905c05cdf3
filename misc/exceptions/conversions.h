// Conversions between numbers and decimal text, for messages. Both are pure
// functions: any number of threads may call them at once.

#ifndef MISC_EXCEPTIONS_CONVERSIONS_H_
#define MISC_EXCEPTIONS_CONVERSIONS_H_

#include <cstdint>
#include <type_traits>

#include "misc/strings/oxString.h"

namespace misc {

// `value` in decimal digits: no sign, no leading zeros, no grouping; "0" for
// zero, at most 20 digits. The result is the same on every platform and in
// every locale.
// THROWS oxmiscException 2576 "Conversion from value to string failed" if the
// conversion fails (no 64-bit value makes it fail), std::bad_alloc.
//
// Defined in the library, not inline, as is the signed form below: what a
// consumer's objects instantiate of the library's code can leave names of the
// library in a shared object's table of exports.
oxString ToString(const std::uint64_t& value);

namespace internal {

// The standard signed integer types; char, wchar_t and the other character
// types are not among them and convert to std::uint64_t as before.
template <typename T>
inline constexpr bool kIsSignedInteger =
    std::is_same_v<T, signed char> || std::is_same_v<T, short> || std::is_same_v<T, int> ||
    std::is_same_v<T, long> || std::is_same_v<T, long long>;

// The types whose value ToString(const std::uint64_t&) takes as it is: the
// unsigned integers, bool and the character types, also const or volatile.
template <typename T>
inline constexpr bool kConvertsToUnsigned =
    std::is_integral_v<T> && !kIsSignedInteger<std::remove_cv_t<T>>;

}  // namespace internal

// `value` of a signed integer type in decimal digits, with a "-" before them
// when it is negative ("-1", "-9223372036854775808"), otherwise as above. So
// ToString(-1) is "-1", never the digits of -1 converted to an unsigned 64-bit
// value; ToString(42) is "42" either way. Instantiated in the library for each
// of the five types.
// THROWS as above.
template <typename T, std::enable_if_t<internal::kIsSignedInteger<T>, int> = 0>
oxString ToString(const T& value);

// Every other type is refused rather than converted to std::uint64_t, which
// would lose a sign (a volatile int, a class that converts to int, an
// enumeration of a signed type) or the fraction, and of a negative floating
// value is undefined: convert it first (ToString(static_cast<int>(e))).
template <
    typename T,
    std::enable_if_t<!internal::kIsSignedInteger<T> && !internal::kConvertsToUnsigned<T>, int> = 0>
oxString ToString(const T& value) = delete;

// Reads a signed 32-bit decimal number from the wide content of `text`, in the
// manner of the scan format "%d" but with one rule for white space everywhere:
// white space before the number (space, tab, line feed, vertical tab, form
// feed, carriage return) is skipped, an optional sign and at least one decimal
// digit are read, and the first character that cannot continue the number ends
// it; the characters behind it are ignored.
// The white space is exactly those six characters, on every platform and in
// every locale: narrower than the C libraries' own "%d", whose wide scans also
// skip other spaces depending on the library and the locale (U+00A0, U+2003,
// U+3000 and more), where this reads no number.
// THROWS oxmiscException 2579 "Conversion from string to value failed" when
// there is no number, or when the number lies outside the signed 32-bit range;
// `target` is then left as it was.
void FromString(const oxString& text, std::int32_t& target);

}  // namespace misc

#endif  // MISC_EXCEPTIONS_CONVERSIONS_H_
