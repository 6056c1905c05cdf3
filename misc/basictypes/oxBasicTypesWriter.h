// misc::oxBasicTypesWriter stores basic values (integers of 1, 2, 4 and 8
// bytes, characters, floating-point numbers, sizes and strings) into any
// misc::oxBinOutputStream, in exactly the forms that misc::oxCompilerBIBasicTypes
// decodes under the same three flags; the table of stored forms, and which C++
// types have one, are at the top of oxStoredEncoding.h: bool, char16_t,
// char32_t and enumerations do not compile.
//
// Round trip. Writing a run of values with one set of flags and reading it
// back with a reader of the same flags gives every value back, with two
// exceptions: a long double comes back as the double nearest to it, and a
// compact double as the reader's rounding of the nearest binary32 to six
// decimal places.
//
// Refused values. A value that does not fit the width it must be stored in is
// refused, never truncated or saturated:
//   - oxmiscException 8006, "Value is out of range": a 32-bit integer outside
//     the 16-bit range of its signedness with compact numbers; a code unit
//     above 0xFF in an oxString with 1-byte characters; a code unit outside 0
//     to 0xFFFF where 16-bit code units are stored (a wchar_t on hosts where it
//     is signed and 32 bits wide may hold one; it is not split into a
//     surrogate pair); with compact numbers, a finite double that rounds to
//     infinity as a binary32, of magnitude 2^128 - 2^103 (the largest
//     binary32 plus half its last place) or more, since it is never stored as
//     an infinity (infinities and not-a-number are stored as such, and a
//     magnitude between the largest binary32 and that bound is stored as the
//     largest binary32, as round to nearest gives); a finite long double that
//     rounds to infinity as a double, of magnitude 2^1024 - 2^970 or more.
//   - oxmiscException 2157, "Conversion from 64-bit data to 32-bit data
//     failed": a size (a string's length included) above 0xFFFFFFFF, or above
//     0xFFFF with compact numbers, where sizes are not stored in 64 bits.
// A refused value is checked in full (a string: its size and every code unit)
// before anything reaches the stream, so the stream's position and data are
// unchanged.
//
// Stream calls. Every Write builds the whole stored form of its value (a
// string's size and all its code units included) and hands it to the stream
// in one call of Write(buffer, count). On a stream that writes all or nothing,
// as misc::oxMemoryIOStream does, a failed write therefore leaves nothing of
// the value behind; on any other stream a failed write leaves what that
// stream documents. What the stream throws (attached memory full, an
// allocation failure) passes to the caller unchanged. The writer catches
// nothing and never calls Flush.
//
// Ownership: the writer does not own its stream, which must outlive every use
// of the writer. It keeps no position or buffer between calls, so several
// writers with different flags may take turns on one stream. It may be copied;
// a copy writes to the same stream.
//
// Thread safety: none; a writer and its stream are used by one thread at a
// time.
//
// Typical usage:
//   misc::oxMemoryIOStream stream(4096);
//   misc::oxStoredEncoding encoding;  // C++20: {.chars16 = true}
//   encoding.chars16 = true;
//   misc::oxBasicTypesWriter writer(&stream, encoding);
//   writer.Write(std::uint32_t{42});
//   writer.Write(misc::oxString(L"name"));
//   stream.SetPosition(0);
//   misc::oxCompilerBIBasicTypes reader(&stream, encoding);

#ifndef MISC_BASICTYPES_OXBASICTYPESWRITER_H_
#define MISC_BASICTYPES_OXBASICTYPESWRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/streams/oxBinStream.h"
#include "misc/strings/oxString.h"

namespace misc {

class oxBasicTypesWriter {
 public:
  // Writes to `stream` with the given stored widths; the flags are those of
  // the reader, in the same order. Writes nothing, takes no ownership.
  // REQUIRES: `stream` is not null and outlives every use of the writer.
  oxBasicTypesWriter(oxBinOutputStream* stream, bool compactNumbers, bool chars16,
                     bool sizes64) noexcept
      : mStream(stream),
        mCompactNumbers(compactNumbers),
        m64BitSizes(sizes64),
        m16BitChars(chars16) {}

  // The same, with the flags named: `encoding.compactNumbers`,
  // `encoding.chars16` and `encoding.sizes64`.
  // REQUIRES: as above.
  oxBasicTypesWriter(oxBinOutputStream* stream, oxStoredEncoding encoding) noexcept
      : oxBasicTypesWriter(stream, encoding.compactNumbers, encoding.chars16, encoding.sizes64) {}

  // Every Write stores its argument and returns the writer's stream (not the
  // writer), as the reader's Read does. Each THROWS what the stream throws;
  // those that can refuse a value say so.

  // The u64 and i64 forms.
  oxBinOutputStream& Write(std::uint64_t value);
  oxBinOutputStream& Write(std::int64_t value);
  oxBinOutputStream& WriteUInt64(std::uint64_t value);

  // The size form.
  // THROWS oxmiscException 2157, where sizes are not 64-bit, for a size above
  // 0xFFFFFFFF, or above 0xFFFF with compact numbers.
  oxBinOutputStream& WriteSize(std::uint64_t size);

  // The u32 and i32 forms.
  // THROWS oxmiscException 8006, with compact numbers, for a value outside
  // 0 to 0xFFFF (unsigned) or -32768 to 32767 (signed).
  oxBinOutputStream& Write(std::uint32_t value);
  oxBinOutputStream& Write(std::int32_t value);

  // The u16 and i16 forms.
  oxBinOutputStream& Write(std::uint16_t value);
  oxBinOutputStream& Write(std::int16_t value);

  // The wchar form, a 16-bit code unit.
  // THROWS oxmiscException 8006 for a value outside 0 to 0xFFFF (possible
  // only where wchar_t is wider than 16 bits or signed).
  oxBinOutputStream& Write(wchar_t value);

  // The u8, i8 and char forms.
  oxBinOutputStream& Write(std::uint8_t value);
  oxBinOutputStream& Write(std::int8_t value);
  oxBinOutputStream& Write(char value);

  // The f32 form.
  oxBinOutputStream& Write(float value);

  // The f64 form, unchanged. With compact numbers: the binary32 number nearest
  // to `value` (ties to even), which the reader then rounds to six decimal
  // places.
  // THROWS oxmiscException 8006, with compact numbers, for a finite value
  // whose nearest binary32 is an infinity: magnitude 2^128 - 2^103 (about
  // 3.4028235678e38) or more.
  oxBinOutputStream& Write(double value);

  // Stored as the double nearest to `value` (so it reads back as that double),
  // then as Write(double) stores it.
  // THROWS oxmiscException 8006 for a finite value whose nearest double is an
  // infinity (magnitude 2^1024 - 2^970 or more; possible only where long
  // double is wider than double), and as Write(double) does.
  oxBinOutputStream& Write(long double value);

  // The str form: the size (as WriteSize stores it), then each code unit. One
  // stream Write for all of it.
  // THROWS oxmiscException 2157 for a length WriteSize refuses; 8006 for a
  // code unit above 0xFF with 1-byte characters, or outside 0 to 0xFFFF with
  // 16-bit characters. Nothing is written then. std::bad_alloc when the
  // buffer of the stored form cannot be allocated, before anything is written.
  oxBinOutputStream& Write(const oxString& value);

  // The wstr form: the size, then each code unit, whatever the
  // 16-bit-characters flag. Refused as the oxString form with 16-bit
  // characters.
  oxBinOutputStream& Write(const std::wstring& value);

  // A C string goes through the oxString form, never through an overload
  // that a pointer would silently convert to.
  // REQUIRES: `value` is not null.
  oxBinOutputStream& Write(const wchar_t* value) { return Write(oxString(value)); }

  // A null pointer has no stored form (it would reach the C-string overload).
  oxBinOutputStream& Write(std::nullptr_t) = delete;

  // Every other standard integer type (`long`, `unsigned long` or `long long`,
  // whichever is not a fixed-width type on the host): stored as the
  // fixed-width integer of its size and signedness, so `long` takes the 32- or
  // 64-bit form as it is wide (see oxStoredEncoding.h).
  template <typename T, std::enable_if_t<internal::kIsOtherStandardInteger<T>, int> = 0>
  oxBinOutputStream& Write(T value) {
    return Write(static_cast<internal::StoredIntegerFor<T>>(value));
  }

  // bool, char16_t, char32_t, enumerations and the other arithmetic types
  // without a stored form do not compile, instead of being promoted into an
  // integer's form.
  template <typename T, std::enable_if_t<internal::kHasNoStoredForm<T>, int> = 0>
  oxBinOutputStream& Write(T value) = delete;

  // The stream every Write goes to.
  oxBinOutputStream* GetStream() const noexcept { return mStream; }

 private:
  // The writer's three flags as one encoding.
  oxStoredEncoding Encoding() const noexcept {
    oxStoredEncoding encoding;
    encoding.compactNumbers = mCompactNumbers;
    encoding.chars16 = m16BitChars;
    encoding.sizes64 = m64BitSizes;
    return encoding;
  }

  // Hands `count` bytes to the stream in one call.
  oxBinOutputStream& Put(const std::uint8_t* bytes, std::size_t count);

  // The bytes of the size form of `size` in `bytes`, and how many there are.
  // THROWS as WriteSize.
  std::size_t EncodeSize(std::uint64_t size, std::uint8_t (&bytes)[8]) const;

  // Stores `text` in the form `kind` (str or wstr).
  oxBinOutputStream& WriteText(const std::wstring& text, internal::StoredKind kind);

  oxBinOutputStream* mStream;  // Not owned.
  bool mCompactNumbers;        // oxStoredEncoding::compactNumbers.
  bool m64BitSizes;            // oxStoredEncoding::sizes64.
  bool m16BitChars;            // oxStoredEncoding::chars16.
};

}  // namespace misc

#endif  // MISC_BASICTYPES_OXBASICTYPESWRITER_H_
