// misc::oxStoredEncoding names the three stored-encoding flags that the
// basic-types reader (misc::oxCompilerBIBasicTypes) and writer
// (misc::oxBasicTypesWriter) take, one member per flag, so that they cannot be
// given in the wrong order. The stored forms that each flag selects are listed
// at the top of oxCompilerBIBasicTypes.h. A default-constructed encoding has
// every flag clear.
//
// This header also states which C++ types have a stored form, for both
// classes: the fixed-width integers, char, wchar_t, float, double and long
// double each have their own overload; every other standard integer type
// (`long`, `unsigned long`, `long long`, ... whichever of them is not one of
// the std::intN_t / std::uintN_t types on the host) is stored as the
// fixed-width integer of its own size and signedness. `long` is therefore 8
// bytes on Linux and 4 bytes on Windows: data meant to be read on another
// platform uses the fixed-width types. bool, char8_t, char16_t, char32_t and
// enumerations have no stored form and do not compile, rather than being
// promoted into some integer's form; convert them explicitly.
//
// Typical usage:
//   misc::oxStoredEncoding encoding;            // C++17: set by member
//   encoding.chars16 = true;
//   misc::oxCompilerBIBasicTypes reader(&stream, encoding);
//   misc::oxBasicTypesWriter writer(&stream, {.compactNumbers = true});  // C++20

#ifndef MISC_BASICTYPES_OXSTOREDENCODING_H_
#define MISC_BASICTYPES_OXSTOREDENCODING_H_

#include <cstdint>
#include <type_traits>

namespace misc {

struct oxStoredEncoding {
  // 32-bit integers in 2 bytes, doubles in 4 (as binary32).
  bool compactNumbers = false;
  // oxString characters in 2 bytes instead of 1.
  bool chars16 = false;
  // Sizes, string sizes included, in 8 bytes.
  bool sizes64 = false;
};

namespace internal {

template <typename T, typename... Types>
inline constexpr bool kIsOneOf = (std::is_same_v<T, Types> || ...);

// The standard signed and unsigned integer types; bool and the character
// types are not among them.
template <typename T>
inline constexpr bool kIsStandardInteger =
    kIsOneOf<T, signed char, short, int, long, long long, unsigned char, unsigned short,
             unsigned int, unsigned long, unsigned long long>;

// The types with an overload of their own in the reader and the writer.
template <typename T>
inline constexpr bool kHasOwnOverload =
    kIsOneOf<T, std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t, std::uint16_t,
             std::uint32_t, std::uint64_t, char, wchar_t, float, double, long double>;

// A standard integer type that is stored as the fixed-width integer of its
// size and signedness.
template <typename T>
inline constexpr bool kIsOtherStandardInteger =
    kIsStandardInteger<T> && !kHasOwnOverload<T> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// The fixed-width integer that stores T. REQUIRES: kIsOtherStandardInteger<T>.
template <typename T>
using StoredIntegerFor = std::conditional_t<
    std::is_signed_v<T>,
    std::conditional_t<
        sizeof(T) == 1, std::int8_t,
        std::conditional_t<sizeof(T) == 2, std::int16_t,
                           std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>>>,
    std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>>;

// Arithmetic and enumeration types with no stored form, which would otherwise
// reach an integer overload by promotion or conversion: bool, the character
// types other than char and wchar_t, enumerations, extended types.
template <typename T>
inline constexpr bool kHasNoStoredForm = (std::is_arithmetic_v<T> ||
                                          std::is_enum_v<T>)&&!kHasOwnOverload<T> &&
                                         !kIsOtherStandardInteger<T>;

}  // namespace internal
}  // namespace misc

#endif  // MISC_BASICTYPES_OXSTOREDENCODING_H_
