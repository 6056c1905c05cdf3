// misc::oxCompilerBIBasicTypes decodes basic values (integers of 1, 2, 4 and
// 8 bytes, characters, floating-point numbers, sizes and strings) from any
// misc::oxBinInputStream. The data is a plain run of stored values with no
// tags, markers or alignment between them: the caller knows what comes next
// and calls the matching Read.
//
// Stored forms: the table at the top of oxStoredEncoding.h gives the bytes of
// each form under the three flags, fixed at construction, that name the widths
// the writer of the data chose. On a host whose wchar_t is wider than 16 bits a
// stored character becomes one wchar_t of the same value, zero-extended.
//
// The virtual operations (kSlotCount of them, listed in order with the form
// each reads by internal::kReaderSlotKinds) are the reader's extension points:
// a subclass may override any of them, and every operation that is not itself
// elementary reads only through the others as virtual calls, so an override
// is seen everywhere (the string reads call slot 9, 11 or 13 per character).
// Each elementary read makes exactly one call of the stream's
// Read(buffer, count) for the stored size of its value.
//
// Why the operations are defined in this header: see oxCompilerBIBasicTypes.cpp.
//
// Failures: a stream that hands back fewer bytes than one stored value needs
// ends the read with oxmiscException 2018, "Unexpected end of binary log
// stream!"; the bytes it delivered stay consumed. No Read catches anything:
// what the stream throws reaches the caller unchanged. A failed read of a
// value leaves its destination as it was; a failed string read may leave its
// string changed (slot 2 says how).
//
// Ownership: the reader does not own its stream, which must outlive every use
// of the reader. It keeps no position and no buffer of its own; each Read
// continues where the stream's position stands, so several readers with
// different flags may take turns on one stream.
//
// Thread safety: none; a reader and its stream are used by one thread at a
// time.
//
// Typical usage:
//   misc::oxMemoryIOStream stream(4096);
//   ... write a record, then stream.SetPosition(0);
//   misc::oxStoredEncoding encoding;  // C++20: {.chars16 = true}
//   encoding.chars16 = true;
//   misc::oxCompilerBIBasicTypes reader(&stream, encoding);
//   std::uint32_t id;
//   misc::oxString name;
//   reader.Read(id);
//   reader.Read(name);

#ifndef MISC_BASICTYPES_OXCOMPILERBIBASICTYPES_H_
#define MISC_BASICTYPES_OXCOMPILERBIBASICTYPES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/streams/oxBinStream.h"
#include "misc/streams/oxMemoryIOStream.h"  // Inlined behind a guess, see the .cpp.
#include "misc/strings/oxString.h"

namespace misc {

namespace internal {

// The form that each of the reader's virtual operations reads, in slot order
// (slot 1 first); slot 7 (long double) reads what slot 17 reads.
inline constexpr StoredKind kReaderSlotKinds[] = {
    StoredKind::kU64, StoredKind::kWstr, StoredKind::kStr,  StoredKind::kU64,   StoredKind::kSize,
    StoredKind::kI64, StoredKind::kF64,  StoredKind::kU32,  StoredKind::kWchar, StoredKind::kU16,
    StoredKind::kU8,  StoredKind::kI32,  StoredKind::kI16,  StoredKind::kI8,    StoredKind::kChar,
    StoredKind::kF32, StoredKind::kF64,  StoredKind::kSize, StoredKind::kU64};

}  // namespace internal

// The reader is meant to live on the stack around a run of reads, and its
// vtable holds exactly the kSlotCount operations below, so it has no virtual
// destructor: a subclass is destroyed through its own type, never deleted
// through a pointer to this class.
//
// The operations defined in this header are declared inline in the class, so
// that the first one defined in the .cpp (slot 4) is the class's key function:
// the compiler emits the vtable and the type information with it, in the
// library, instead of in every file that constructs a reader. A copy in a
// consumer's object would have default visibility and be exported by a shared
// library built on this one.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4265)  // Virtual functions, no virtual destructor.
#endif

class oxCompilerBIBasicTypes {
 public:
  // Reads from `stream` with the given stored widths. Reads nothing, takes no
  // ownership. Note the order: the 16-bit-characters flag comes before the
  // 64-bit-sizes flag.
  // REQUIRES: `stream` is not null and outlives every use of the reader.
  oxCompilerBIBasicTypes(oxBinInputStream* stream, bool compactNumbers, bool chars16,
                         bool sizes64) noexcept
      : mStream(stream),
        mCompactNumbers(compactNumbers),
        m64BitSizes(sizes64),
        m16BitChars(chars16) {}

  // The same, with the flags named: `encoding.compactNumbers`,
  // `encoding.chars16` and `encoding.sizes64`.
  // REQUIRES: as above.
  oxCompilerBIBasicTypes(oxBinInputStream* stream, oxStoredEncoding encoding) noexcept
      : oxCompilerBIBasicTypes(stream, encoding.compactNumbers, encoding.chars16,
                               encoding.sizes64) {}

  // Every Read stores the decoded value in its argument and returns the
  // reader's stream (not the reader). Each THROWS oxmiscException 2018 when
  // the stream runs short; a value read then leaves its argument as it was,
  // a string read as slot 2 says.

  // Slot 1: a u64.
  inline virtual oxBinInputStream& Read(std::uint64_t& value);

  // Slot 2: a size (slot 18), then that many 16-bit characters, each through
  // slot 13. The string's storage is sized from the stored size up to
  // kPresizeLimit characters and grows with the characters actually read
  // beyond that, so a corrupt size fails at the first missing character
  // instead of allocating for characters that never come.
  // THROWS std::length_error, before any character is read, for a size above
  // value.max_size(); oxmiscException 2018 when the characters run out. After
  // that failure the characters before the missing one hold what was read;
  // the string's length and the rest of its content are unspecified.
  inline virtual oxBinInputStream& Read(std::wstring& value);

  // Slot 3: a size (slot 18), then that many characters, each through slot 9
  // (16-bit characters) or slot 11 (1-byte characters, taken as the code unit
  // of the same value, with no code-page conversion). Sized and failing as
  // slot 2; the narrow copy is left empty once the size has been read.
  inline virtual oxBinInputStream& Read(oxString& value);

  // Slot 4: a u64 through slot 1.
  virtual oxBinInputStream& ReadUInt64(std::uint64_t& value);

  // Slot 5: a size: through slot 1 with 64-bit sizes, otherwise through
  // slot 8, zero-extended.
  inline virtual oxBinInputStream& ReadSize(std::uint64_t& value);

  // Slot 6: an i64.
  inline virtual oxBinInputStream& Read(std::int64_t& value);

  // Slot 7: what slot 17 reads, converted exactly to long double.
  virtual oxBinInputStream& Read(long double& value);

  // Slot 8: a u32; with compact numbers its form is read through slot 10,
  // zero-extended.
  inline virtual oxBinInputStream& Read(std::uint32_t& value);

  // Slot 9: a wchar, a 16-bit code unit.
  inline virtual oxBinInputStream& Read(wchar_t& value);

  // Slot 10: a u16.
  inline virtual oxBinInputStream& Read(std::uint16_t& value);

  // Slot 11: a u8.
  inline virtual oxBinInputStream& Read(std::uint8_t& value);

  // Slot 12: an i32; with compact numbers its form is read through slot 13,
  // sign-extended.
  inline virtual oxBinInputStream& Read(std::int32_t& value);

  // Slot 13: an i16.
  inline virtual oxBinInputStream& Read(std::int16_t& value);

  // Slot 14: an i8.
  inline virtual oxBinInputStream& Read(std::int8_t& value);

  // Slot 15: a char.
  inline virtual oxBinInputStream& Read(char& value);

  // Slot 16: an f32.
  inline virtual oxBinInputStream& Read(float& value);

  // Slot 17: an f64, taken unchanged. With compact numbers: a float through
  // slot 16, rounded to six decimal places, halves
  // away from zero, in double precision as:
  //   y = 10^7 * x;  y += (0.0 > x) ? -5.0 : 5.0;  y /= 10;
  //   result = (integral part of y, truncated toward zero) / 10^6
  // so -0.0 gives +0.0, values in (-5e-7, 0) give -0.0, and infinities and
  // not-a-number pass through.
  inline virtual oxBinInputStream& Read(double& value);

  // Slot 18: what slot 5 reads.
  inline virtual std::uint64_t ReadSize();

  // Slot 19: what slot 4 reads.
  virtual std::uint64_t ReadUInt64();

  // Every other standard integer type (`long`, `unsigned long` or `long long`,
  // whichever is not a fixed-width type on the host): read through the slot of
  // the fixed-width integer of its size and signedness into a temporary, so
  // `long` reads the 32- or 64-bit form as it is wide, compact numbers
  // included (see oxStoredEncoding.h). bool,
  // char16_t, char32_t and enumerations have no Read.
  template <typename T, std::enable_if_t<internal::kIsOtherStandardInteger<T>, int> = 0>
  oxBinInputStream& Read(T& value) {
    internal::StoredIntegerFor<T> stored = 0;
    oxBinInputStream& stream = Read(stored);
    value = static_cast<T>(stored);
    return stream;
  }

  // The number of virtual operations, the slots below.
  static constexpr std::size_t kSlotCount =
      sizeof internal::kReaderSlotKinds / sizeof internal::kReaderSlotKinds[0];

  // Strings whose stored size is at most this many characters are sized once
  // before their characters are read; longer ones grow as characters arrive.
  static constexpr std::uint64_t kPresizeLimit = std::uint64_t{1} << 16;

 protected:
  // The stream every Read draws from, for overrides that read it themselves.
  oxBinInputStream* GetStream() const noexcept { return mStream; }

 private:
  // Asks the stream for exactly N bytes into `bytes`; THROWS oxmiscException
  // 2018 when it hands back any other count.
  template <std::size_t N>
  void ReadStored(std::uint8_t (&bytes)[N]);

  // Reads `size` characters into `text` with `readUnit`, sized as slot 2
  // documents.
  template <typename ReadUnit>
  void ReadCharacters(std::wstring& text, std::uint64_t size, ReadUnit readUnit);

  oxBinInputStream* mStream;  // Not owned.
  bool mCompactNumbers;       // oxStoredEncoding::compactNumbers.
  bool m64BitSizes;           // oxStoredEncoding::sizes64.
  bool m16BitChars;           // oxStoredEncoding::chars16.
};

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

// ---- Implementation details ----------------------------------------------------

namespace internal {

// The compact double: `stored` rounded to six decimal places as slot 17
// documents.
double RoundCompact(float stored) noexcept;

// THROWS oxmiscException 2018.
[[noreturn]] void ThrowEndOfBinaryData();
// THROWS std::length_error for a stored string size above max_size().
[[noreturn]] void ThrowStoredSizeTooLong();

}  // namespace internal

template <std::size_t N>
inline void oxCompilerBIBasicTypes::ReadStored(std::uint8_t (&bytes)[N]) {
  // The stream gets a buffer of its own rather than `bytes`: once the call
  // has the address of a buffer, the compiler must assume that any store may
  // change it, and `bytes` is what the inlined decoding reads.
  std::uint8_t delivered[N];
  std::uint64_t count = N;
  mStream->Read(delivered, count);
  if (count != N) internal::ThrowEndOfBinaryData();
  std::memcpy(bytes, delivered, N);
}

template <typename ReadUnit>
inline void oxCompilerBIBasicTypes::ReadCharacters(std::wstring& text, std::uint64_t size,
                                                   ReadUnit readUnit) {
  if (size > text.max_size()) internal::ThrowStoredSizeTooLong();
  const auto count = static_cast<std::size_t>(size);
  const std::size_t presized =
      size <= kPresizeLimit ? count : static_cast<std::size_t>(kPresizeLimit);
  text.resize(presized);
  for (std::size_t i = 0; i < presized; ++i) text[i] = readUnit();
  for (std::size_t i = presized; i < count; ++i) text.push_back(readUnit());
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint64_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kU64>];
  ReadStored(bytes);
  value = internal::LoadU64(bytes);
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::wstring& value) {
  const std::uint64_t size = ReadSize();
  ReadCharacters(value, size, [this] {
    std::int16_t unit = 0;
    Read(unit);
    return static_cast<wchar_t>(static_cast<std::uint16_t>(unit));
  });
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(oxString& value) {
  const std::uint64_t size = ReadSize();
  std::wstring& text = value.GetMutableWideString();
  if (m16BitChars) {
    ReadCharacters(text, size, [this] {
      wchar_t unit = 0;
      Read(unit);
      return unit;
    });
  } else {
    ReadCharacters(text, size, [this] {
      std::uint8_t unit = 0;
      Read(unit);
      return static_cast<wchar_t>(unit);
    });
  }
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::ReadSize(std::uint64_t& value) {
  if (m64BitSizes) {
    std::uint64_t stored = 0;
    Read(stored);
    value = stored;
  } else {
    std::uint32_t stored = 0;
    Read(stored);
    value = stored;
  }
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int64_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kI64>];
  ReadStored(bytes);
  value = internal::BitCast<std::int64_t>(internal::LoadU64(bytes));
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint32_t& value) {
  if (!mCompactNumbers) {
    std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kU32>];
    ReadStored(bytes);
    value = internal::LoadU32(bytes);
    return *mStream;
  }
  std::uint16_t stored = 0;
  Read(stored);
  value = stored;
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(wchar_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kWchar>];
  ReadStored(bytes);
  value = static_cast<wchar_t>(internal::LoadU16(bytes));
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint16_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kU16>];
  ReadStored(bytes);
  value = internal::LoadU16(bytes);
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint8_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kU8>];
  ReadStored(bytes);
  value = bytes[0];
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int32_t& value) {
  if (!mCompactNumbers) {
    std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kI32>];
    ReadStored(bytes);
    value = internal::BitCast<std::int32_t>(internal::LoadU32(bytes));
    return *mStream;
  }
  std::int16_t stored = 0;
  Read(stored);
  value = stored;
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int16_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kI16>];
  ReadStored(bytes);
  value = internal::BitCast<std::int16_t>(internal::LoadU16(bytes));
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int8_t& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kI8>];
  ReadStored(bytes);
  value = internal::BitCast<std::int8_t>(bytes[0]);
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(char& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kChar>];
  ReadStored(bytes);
  value = internal::BitCast<char>(bytes[0]);
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(float& value) {
  std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kF32>];
  ReadStored(bytes);
  value = internal::BitCast<float>(internal::LoadU32(bytes));
  return *mStream;
}

inline oxBinInputStream& oxCompilerBIBasicTypes::Read(double& value) {
  if (!mCompactNumbers) {
    std::uint8_t bytes[internal::kPlainWidth<internal::StoredKind::kF64>];
    ReadStored(bytes);
    value = internal::BitCast<double>(internal::LoadU64(bytes));
    return *mStream;
  }
  float stored = 0.0F;
  Read(stored);
  value = internal::RoundCompact(stored);
  return *mStream;
}

inline std::uint64_t oxCompilerBIBasicTypes::ReadSize() {
  std::uint64_t size = 0;
  ReadSize(size);
  return size;
}

}  // namespace misc

#endif  // MISC_BASICTYPES_OXCOMPILERBIBASICTYPES_H_
