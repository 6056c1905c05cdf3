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
// Conversions never fail on what the text holds: bytes or code units that the
// target encoding cannot represent are replaced (see ToWide and ToNarrow), and
// texts of every length are converted whole. The accessors of a temporary value
// (an rvalue) return their string by value, so that a reference bound to the
// result cannot outlive the value.
//
// UTF-8 (FromUtf8, ToUtf8) is decoded and encoded by the library's own code on
// every platform, so the same bytes give the same text on Windows and
// elsewhere; the process's narrow encoding (ToWide, ToNarrow, the narrow
// constructor) is the system's: the ANSI code page on Windows, converted by
// the system, and UTF-8 elsewhere.
//
// Failures: the conversions to the narrow encoding (ToNarrow, GetNarrowString,
// the std::ostream output) throw std::range_error when the system's conversion
// itself fails, which it does for no input; a failed conversion to wide text
// gives an empty text instead (see ToWide). The UTF-8 conversions never fail. Allocation failures
// raise std::bad_alloc and texts longer than a standard string holds std::length_error, from the
// standard strings.

#ifndef MISC_STRINGS_OXSTRING_H_
#define MISC_STRINGS_OXSTRING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace misc {

namespace internal {
// The decimal conversions, the one user of the private ASCII constructor
// below; defined with them, in misc/exceptions/conversions.cpp.
struct DecimalText;
}  // namespace internal

class oxString {
 public:
  // An empty value.
  oxString() = default;

  // The characters of `text` before its terminating zero.
  // REQUIRES: `text` is not null.
  oxString(const wchar_t* text);  // NOLINT(google-explicit-constructor): a text value.

  // `text` converted from the process's narrow encoding (the ANSI code page on
  // Windows, UTF-8 elsewhere) by ToWide(text, -1): invalid bytes are replaced
  // as ToWide says, not refused. A null pointer gives an empty value.
  oxString(const char* text);  // NOLINT(google-explicit-constructor): a text value.

  // Takes `text` as the wide content.
  explicit oxString(std::wstring text) noexcept : mWide(std::move(text)) {}

  // The characters of `text`, zero characters among them included.
  explicit oxString(std::wstring_view text) : mWide(text) {}

  // The bytes of `text` converted from the process's narrow encoding, as the
  // narrow C-string constructor converts them, zero bytes among them included
  // (a std::string passes as a view). Texts of any length are converted whole.
  explicit oxString(std::string_view text);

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

  // Appends the characters of `text`; empties the narrow copy. `text` may be
  // this value or lie inside its content. The view form takes std::wstring
  // too, as operator+ does.
  // REQUIRES (pointer form): `text` is not null.
  oxString& operator+=(const oxString& text);
  oxString& operator+=(const wchar_t* text);
  oxString& operator+=(std::wstring_view text);

  // The number of wide code units, and whether there are none.
  std::size_t size() const noexcept { return mWide.size(); }
  bool empty() const noexcept { return mWide.empty(); }

  // The wide code units, for range-for and the standard algorithms; read-only,
  // since a change must empty the narrow copy (GetMutableWideString() gives
  // write access). Valid as the reference of GetWideString() is.
  std::wstring::const_iterator begin() const noexcept { return mWide.begin(); }
  std::wstring::const_iterator end() const noexcept { return mWide.end(); }

  // The wide content. The reference stays valid until the value is changed or
  // destroyed. Of a temporary value, the content itself, moved out of it (a
  // const temporary gives a copy); the value is then left empty.
  const std::wstring& GetWideString() const& noexcept { return mWide; }
  std::wstring GetWideString() && noexcept {
    std::wstring text = std::move(mWide);
    mWide.clear();
    mNarrow.clear();
    return text;
  }
  std::wstring GetWideString() const&& { return mWide; }

  // Write access to the wide content, for code that builds a text in place.
  // Empties the narrow copy first; the reference stays valid as above. Not
  // offered on a temporary value, whose content ends with the statement.
  std::wstring& GetMutableWideString() & noexcept {
    mNarrow.clear();
    return mWide;
  }
  std::wstring& GetMutableWideString() && = delete;

  // Fills the narrow copy from the wide content with ToNarrow() and returns it.
  // The reference stays valid until the value is changed or destroyed. Of a
  // temporary value, ToNarrow() of the wide content, by value.
  // THROWS what ToNarrow() throws; the narrow copy is then left as it was.
  const std::string& GetNarrowString() &;
  std::string GetNarrowString() && { return ToNarrow(mWide); }

  // The narrow copy as it stands, without filling it: empty unless
  // GetNarrowString() filled it since the last change of the wide content. Of
  // a temporary value, the narrow copy by value.
  const std::string& GetNarrowCopy() const& noexcept { return mNarrow; }
  std::string GetNarrowCopy() && noexcept {
    std::string text = std::move(mNarrow);
    mNarrow.clear();
    return text;
  }
  std::string GetNarrowCopy() const&& { return mNarrow; }

  // The wide content as UTF-8, by the library's own encoder, the same on every
  // platform, without touching the narrow copy. Code units that are no Unicode
  // scalar value (an unpaired surrogate, and on POSIX systems a negative value
  // or one above U+10FFFF) each become U+FFFD (EF BF BD).
  // THROWS std::bad_alloc.
  std::string ToUtf8() const;

  // UTF-8 text as a value, by the library's own decoder, the same on every
  // platform. Each maximal ill-formed subpart of the input becomes one U+FFFD,
  // the practice the Unicode Standard recommends: a truncated sequence gives
  // one U+FFFD and the byte after it starts anew (the bytes E2 41 give U+FFFD
  // U+0041), and a byte that cannot continue its lead (overlong forms, encoded
  // surrogates, values above U+10FFFF) gives one U+FFFD per byte (E0 80 80
  // gives three).
  // THROWS std::bad_alloc.
  static oxString FromUtf8(std::string_view text);

  // Converts `length` bytes of narrow text (or, with -1, all bytes before the
  // terminating zero, of any number) from the process's narrow encoding. Zero
  // bytes inside the counted length are converted like any other. Bytes that
  // are invalid in the encoding are replaced, not refused: on POSIX systems
  // (UTF-8) each maximal ill-formed subpart becomes one U+FFFD; on Windows the
  // system's conversion of the ANSI code page decides (U+FFFD where the code
  // page is UTF-8, the code page's own mapping otherwise). A null `text`, a
  // length of 0 or below -1, or a failure of the system's conversion gives an
  // empty string, silently; the result is never a part of the text.
  static std::wstring ToWide(const char* text, std::int32_t length);

  // Converts wide text of any length to the process's narrow encoding (the ANSI
  // code page on Windows, UTF-8 elsewhere), without touching any value.
  // Characters that the encoding cannot show are replaced as the system's
  // conversion does (on POSIX systems: a value that is no Unicode scalar value
  // becomes U+FFFD).
  // THROWS std::range_error when the system's conversion fails, std::bad_alloc.
  static std::string ToNarrow(const std::wstring& text);

  friend bool operator==(const oxString& a, const oxString& b) noexcept {
    return a.mWide == b.mWide;
  }
  friend bool operator!=(const oxString& a, const oxString& b) noexcept { return !(a == b); }

  // The order of the wide contents, code unit by code unit (so a value can key
  // a std::map); not the order of any language.
  friend bool operator<(const oxString& a, const oxString& b) noexcept { return a.mWide < b.mWide; }
  friend bool operator>(const oxString& a, const oxString& b) noexcept { return b < a; }
  friend bool operator<=(const oxString& a, const oxString& b) noexcept { return !(b < a); }
  friend bool operator>=(const oxString& a, const oxString& b) noexcept { return !(a < b); }

  // The same comparisons of the wide content with standard wide text, in both
  // operand orders, without making a value of it.
  // REQUIRES (pointer forms): the pointer is not null.
  friend bool operator==(const oxString& a, std::wstring_view b) noexcept {
    return std::wstring_view(a.mWide) == b;
  }
  friend bool operator==(std::wstring_view a, const oxString& b) noexcept { return b == a; }
  friend bool operator==(const oxString& a, const std::wstring& b) noexcept { return a.mWide == b; }
  friend bool operator==(const std::wstring& a, const oxString& b) noexcept { return b.mWide == a; }
  friend bool operator==(const oxString& a, const wchar_t* b) noexcept {
    return a == std::wstring_view(b);
  }
  friend bool operator==(const wchar_t* a, const oxString& b) noexcept {
    return b == std::wstring_view(a);
  }
  friend bool operator!=(const oxString& a, std::wstring_view b) noexcept { return !(a == b); }
  friend bool operator!=(std::wstring_view a, const oxString& b) noexcept { return !(b == a); }
  friend bool operator!=(const oxString& a, const std::wstring& b) noexcept { return !(a == b); }
  friend bool operator!=(const std::wstring& a, const oxString& b) noexcept { return !(b == a); }
  friend bool operator!=(const oxString& a, const wchar_t* b) noexcept { return !(a == b); }
  friend bool operator!=(const wchar_t* a, const oxString& b) noexcept { return !(b == a); }
  friend bool operator<(const oxString& a, std::wstring_view b) noexcept {
    return std::wstring_view(a.mWide) < b;
  }
  friend bool operator<(std::wstring_view a, const oxString& b) noexcept {
    return a < std::wstring_view(b.mWide);
  }
  friend bool operator<(const oxString& a, const std::wstring& b) noexcept { return a.mWide < b; }
  friend bool operator<(const std::wstring& a, const oxString& b) noexcept { return a < b.mWide; }
  friend bool operator<(const oxString& a, const wchar_t* b) noexcept {
    return a < std::wstring_view(b);
  }
  friend bool operator<(const wchar_t* a, const oxString& b) noexcept {
    return std::wstring_view(a) < b;
  }

 private:
  // The characters [first, last) of ASCII text, each widened unchanged: a
  // wide string made from narrow characters copies them in a loop the
  // compiler writes out, where one made from wide characters calls wmemcpy
  // (rows "ToString(...) vs std::to_chars + std::wstring"). The second form
  // is the same construction of `size` characters, out of line.
  oxString(const char* first, const char* last) : mWide(first, last) {}
  oxString(const char* first, std::size_t size);
  friend struct internal::DecimalText;

  std::wstring mWide;   // The text itself.
  std::string mNarrow;  // Cache of ToNarrow(mWide); empty unless GetNarrowString() filled it.
};

// Each returns a new value holding the left operand's characters followed by
// the right operand's; both operands are left unchanged.
// REQUIRES (pointer forms): the pointer is not null.
oxString operator+(const oxString& left, const oxString& right);
oxString operator+(const oxString& left, const wchar_t* right);
oxString operator+(const wchar_t* left, const oxString& right);
oxString operator+(const oxString& left, std::wstring_view right);
oxString operator+(std::wstring_view left, const oxString& right);
oxString operator+(const oxString& left, const std::wstring& right);
oxString operator+(const std::wstring& left, const oxString& right);

// Writes the wide content to a wide stream, and ToNarrow() of it to a narrow
// one (the stream's own locale does not convert it further).
// THROWS (narrow form) what ToNarrow() throws.
std::wostream& operator<<(std::wostream& out, const oxString& text);
std::ostream& operator<<(std::ostream& out, const oxString& text);

}  // namespace misc

// The hash of the wide content: equal values hash equally, whatever their
// narrow copies hold.
namespace std {
template <>
struct hash<misc::oxString> {
  std::size_t operator()(const misc::oxString& text) const noexcept {
    return std::hash<std::wstring>{}(text.GetWideString());
  }
};
}  // namespace std

#endif  // MISC_STRINGS_OXSTRING_H_
