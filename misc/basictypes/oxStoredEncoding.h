// misc::oxStoredEncoding names the three stored-encoding flags that the
// basic-types reader (misc::oxCompilerBIBasicTypes) and writer
// (misc::oxBasicTypesWriter) take, one member per flag, so that they cannot be
// given in the wrong order. A default-constructed encoding has every flag
// clear. This header is also the one home of the stored forms: the byte format
// below, and (in misc::internal) its kinds, their widths, and the
// little-endian loads and stores that the reader and the writer use.
//
// Stored forms. The data is a plain run of stored values with no tags,
// markers or alignment between them. Every multi-byte value is little-endian
// (least significant byte first) whatever the host; integers are two's
// complement, floating-point numbers IEEE 754. Bytes of each form:
//
//   form   value                      every flag clear   flag set
//   u8     unsigned 8-bit integer     1
//   i8     signed 8-bit integer       1
//   char   1-byte character           1
//   u16    unsigned 16-bit integer    2
//   i16    signed 16-bit integer      2
//   wchar  16-bit character           2
//   u32    unsigned 32-bit integer    4                  compact numbers: 2,
//                                                        zero-extended
//   i32    signed 32-bit integer      4                  compact numbers: 2,
//                                                        sign-extended
//   u64    unsigned 64-bit integer    8
//   i64    signed 64-bit integer      8
//   f32    float, binary32            4
//   f64    double, binary64           8                  compact numbers: 4,
//                                                        binary32, read back
//                                                        rounded to six
//                                                        decimal places
//   size   unsigned, a string's size  as u32 (4, or 2     64-bit sizes: 8
//                                     with compact
//                                     numbers)
//   str    oxString                   a size n, then n characters of 1 byte
//                                     (0x00-0xFF); 16-bit chars: 2 bytes each
//   wstr   std::wstring               a size n, then n characters of 2 bytes,
//                                     whatever the 16-bit-characters flag
//
// A string's size counts characters; no terminating zero is stored, and a
// stored zero character stays part of the string. StoredWidth below gives
// these widths to code; the tests check the table of README.md against it.
//
// Which C++ types have a stored form, for both classes: the fixed-width
// integers, char, wchar_t, float, double and long double each have their own
// overload; every other standard integer type (`long`, `unsigned long`,
// `long long`, ... whichever of them is not one of the std::intN_t /
// std::uintN_t types on the host) is stored as the fixed-width integer of its
// own size and signedness, in that integer's form. `long` is therefore the
// 64-bit form (8 bytes) on Linux and the 32-bit form on Windows: 4 bytes, and
// 2 bytes with compact numbers, which then refuse what does not fit 16 bits.
// Data meant to be read on another platform uses the fixed-width types. bool,
// char8_t, char16_t, char32_t and enumerations have no stored form and do not
// compile, rather than being promoted into some integer's form; convert them
// explicitly.
//
// Typical usage:
//   misc::oxStoredEncoding encoding;            // C++17: set by member
//   encoding.chars16 = true;
//   misc::oxCompilerBIBasicTypes reader(&stream, encoding);
//   misc::oxBasicTypesWriter writer(&stream, {.compactNumbers = true});  // C++20

#ifndef MISC_BASICTYPES_OXSTOREDENCODING_H_
#define MISC_BASICTYPES_OXSTOREDENCODING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// ---- The stored forms -----------------------------------------------------------

// The kinds of stored value, one per form of the table above, in its order.
enum class StoredKind : std::uint8_t {
  kU8,
  kI8,
  kChar,
  kU16,
  kI16,
  kWchar,
  kU32,
  kI32,
  kU64,
  kI64,
  kF32,
  kF64,
  kSize,
  kStr,
  kWstr,
};

// The bytes of one value of each kind with every flag clear, in the kinds'
// order; for the strings (kStr, kWstr) the bytes of one character.
inline constexpr std::uint8_t kPlainWidths[] = {1, 1, 1, 2, 2, 2, 4, 4, 8, 8, 4, 8, 4, 1, 2};
inline constexpr std::size_t kStoredKindCount = sizeof kPlainWidths;
static_assert(static_cast<std::size_t>(StoredKind::kWstr) + 1 == kStoredKindCount);

// The bytes that one value of `kind` takes under `encoding`; for the strings
// the bytes of one character, after a size of StoredWidth(kSize). Which forms
// each flag changes is the table at the top.
constexpr std::size_t StoredWidth(StoredKind kind, oxStoredEncoding encoding) noexcept {
  const bool compactable =
      kind == StoredKind::kU32 || kind == StoredKind::kI32 || kind == StoredKind::kSize;
  if (encoding.sizes64 && kind == StoredKind::kSize) return 8;
  if (encoding.compactNumbers && compactable) return 2;
  if (encoding.compactNumbers && kind == StoredKind::kF64) return 4;
  if (encoding.chars16 && kind == StoredKind::kStr) return 2;
  return kPlainWidths[static_cast<std::size_t>(kind)];
}

// The width of `Kind` with every flag clear: the plain form that the reader's
// and the writer's elementary operations move.
template <StoredKind Kind>
inline constexpr std::size_t kPlainWidth = StoredWidth(Kind, oxStoredEncoding{});

// The number of encodings, and the one whose flags are the low three bits of
// `bits`: bit 0 compact numbers, bit 1 16-bit characters, bit 2 64-bit sizes
// (the order of the constructors' three bools). Higher bits play no part.
inline constexpr unsigned kStoredEncodingCount = 8;
constexpr oxStoredEncoding StoredEncodingFromBits(unsigned bits) noexcept {
  oxStoredEncoding encoding;
  encoding.compactNumbers = (bits & 1U) != 0;
  encoding.chars16 = (bits & 2U) != 0;
  encoding.sizes64 = (bits & 4U) != 0;
  return encoding;
}

// The bits that StoredEncodingFromBits makes `encoding` from: its index among
// the kStoredEncodingCount encodings.
constexpr unsigned StoredEncodingIndex(oxStoredEncoding encoding) noexcept {
  return (encoding.compactNumbers ? 1U : 0U) | (encoding.chars16 ? 2U : 0U) |
         (encoding.sizes64 ? 4U : 0U);
}

// Little-endian stores and loads, side by side, by shifts, so the bytes do not
// depend on the host's byte order. Compilers turn each into a single store or
// load on x86-64. `width` is 1 to 8; a store keeps the low `width` bytes.
inline void StoreLittleEndian(std::uint64_t value, std::uint8_t* b, std::size_t width) noexcept {
  for (std::size_t i = 0; i < width; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint64_t LoadLittleEndian(const std::uint8_t* b, std::size_t width) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{b[i]} << (8 * i);
  return value;
}

inline void StoreU16(std::uint16_t value, std::uint8_t* b) noexcept {
  b[0] = static_cast<std::uint8_t>(value);
  b[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint16_t LoadU16(const std::uint8_t* b) noexcept {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline void StoreU32(std::uint32_t value, std::uint8_t* b) noexcept {
  StoreLittleEndian(value, b, 4);
}
inline std::uint32_t LoadU32(const std::uint8_t* b) noexcept {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline void StoreU64(std::uint64_t value, std::uint8_t* b) noexcept {
  StoreLittleEndian(value, b, 8);
}
inline std::uint64_t LoadU64(const std::uint8_t* b) noexcept {
  return static_cast<std::uint64_t>(LoadU32(b)) |
         (static_cast<std::uint64_t>(LoadU32(b + 4)) << 32);
}

// Reinterprets the bits of `bits` as a `To` of the same size: two's complement
// for integers, IEEE 754 for floating-point numbers; defined for every pattern.
// Declared inline: the build hides a consumer's copies of inline functions
// (-fvisibility-inlines-hidden) but not of a template that is not declared
// inline, which a shared library built on this one would then export.
template <typename To, typename From>
inline To BitCast(From bits) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  To value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- Which C++ types have a stored form -------------------------------------------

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
