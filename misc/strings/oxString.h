// misc::oxString is the library's text value: a wide string (UTF-16 code units
// on Windows, one code point per wchar_t on POSIX systems) with, beside it, a
// narrow copy of the same text for readers that want narrow text.
//
// Ownership: a value owns both strings outright. It is a plain value type:
// copied and assigned by value, never shared between owners.
//
// The narrow copy is a cache, not part of the value. Every operation that sets
// or changes the wide content empties it, and it never passes from one value to
// another: a copy, an assignment or a concatenation always starts with an empty
// narrow copy. Only GetNarrowString() fills it.
//
// Thread safety: const member functions may be called from several threads at
// once. GetNarrowString() writes the cache, so it is not const; text that is
// shared read-only between threads is converted with the static ToNarrow().
//
// Failures: no operation reports an error of its own. Allocation failures raise
// std::bad_alloc and over-long texts std::length_error, from the standard
// strings.

#ifndef MISC_STRINGS_OXSTRING_H_
#define MISC_STRINGS_OXSTRING_H_

#include <cstdint>
#include <string>
#include <utility>

namespace misc {

class oxString {
 public:
  // An empty value.
  oxString() = default;

  // The characters of `text` before its terminating zero.
  // REQUIRES: `text` is not null.
  oxString(const wchar_t* text);  // NOLINT(google-explicit-constructor): a text value.

  // `text` converted from the process's narrow encoding (the ANSI code page on
  // Windows, UTF-8 elsewhere) by ToWide(text, -1). A null pointer, or text that
  // cannot be converted, gives an empty value.
  oxString(const char* text);  // NOLINT(google-explicit-constructor): a text value.

  // Takes `text` as the wide content.
  explicit oxString(std::wstring text) noexcept : mWide(std::move(text)) {}

  // Copies and moves carry the wide content only; the narrow copy of the new
  // value is empty. A moved-from value is left empty.
  oxString(const oxString& other) : mWide(other.mWide) {}
  oxString(oxString&& other) noexcept : mWide(std::move(other.mWide)) {
    other.mWide.clear();
    other.mNarrow.clear();
  }

  // Copies the wide content of `other` (unless it is this value), then empties
  // the narrow copy, self-assignment included.
  oxString& operator=(const oxString& other);
  oxString& operator=(oxString&& other) noexcept;

  ~oxString() = default;

  // Appends the characters of `text`; empties the narrow copy.
  // REQUIRES (pointer form): `text` is not null.
  oxString& operator+=(const oxString& text);
  oxString& operator+=(const wchar_t* text);

  // The wide content. The reference stays valid until the value is changed or
  // destroyed.
  const std::wstring& GetWideString() const noexcept { return mWide; }

  // Write access to the wide content, for code that builds a text in place.
  // Empties the narrow copy first; the reference stays valid as above.
  std::wstring& GetMutableWideString() noexcept {
    mNarrow.clear();
    return mWide;
  }

  // Fills the narrow copy from the wide content with ToNarrow() and returns it.
  // The reference stays valid until the value is changed or destroyed.
  const std::string& GetNarrowString();

  // The narrow copy as it stands, without filling it: empty unless
  // GetNarrowString() filled it since the last change of the wide content.
  const std::string& GetNarrowCopy() const noexcept { return mNarrow; }

  // Converts `length` bytes of narrow text (or, with -1, all bytes up to and
  // including the terminating zero, which is not part of the result) from the
  // process's narrow encoding. Zero bytes inside the counted length are
  // converted like any other. A null `text`, a length of 0, or a conversion
  // that fails gives an empty string, silently.
  static std::wstring ToWide(const char* text, std::int32_t length);

  // Converts wide text to the process's narrow encoding (the ANSI code page on
  // Windows, UTF-8 elsewhere), without touching any value. Characters that the
  // encoding cannot show are replaced as the system's conversion does.
  // THROWS std::length_error for a text of more than INT32_MAX code units.
  static std::string ToNarrow(const std::wstring& text);

  friend bool operator==(const oxString& a, const oxString& b) noexcept {
    return a.mWide == b.mWide;
  }
  friend bool operator!=(const oxString& a, const oxString& b) noexcept { return !(a == b); }

 private:
  // The characters [first, last) of ASCII text, each widened unchanged. For
  // ToString, which builds its digits straight into the value it returns.
  oxString(const char* first, const char* last) : mWide(first, last) {}
  friend oxString ToString(const std::uint64_t& value);

  std::wstring mWide;   // The text itself.
  std::string mNarrow;  // Cache of ToNarrow(mWide); empty unless GetNarrowString() filled it.
};

// Each returns a new value holding the left operand's characters followed by
// the right operand's; both operands are left unchanged.
// REQUIRES (pointer forms): the pointer is not null.
oxString operator+(const oxString& left, const oxString& right);
oxString operator+(const oxString& left, const wchar_t* right);
oxString operator+(const wchar_t* left, const oxString& right);

}  // namespace misc

#endif  // MISC_STRINGS_OXSTRING_H_
