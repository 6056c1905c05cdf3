#include "misc/strings/oxString.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "misc/internal/platform/platform.h"
#include "misc/strings/internal/text_pieces.h"

namespace misc {

namespace internal {
namespace {

int WidenPiece(TextEncoding encoding, const char* text, std::size_t size, wchar_t* out,
               std::size_t capacity) {
  const auto length = static_cast<int>(size);
  const auto room = static_cast<int>(std::min(capacity, kMaxNarrowPiece));
  return encoding == TextEncoding::kUtf8 ? platform::Utf8ToWide(text, length, out, room)
                                         : platform::NarrowToWide(text, length, out, room);
}

int NarrowPiece(TextEncoding encoding, const wchar_t* text, std::size_t size, char* out,
                std::size_t capacity) {
  const auto length = static_cast<int>(size);
  const auto room = static_cast<int>(std::min(capacity, kMaxNarrowPiece));
  return encoding == TextEncoding::kUtf8 ? platform::WideToUtf8(text, length, out, room)
                                         : platform::WideToNarrow(text, length, out, room);
}

}  // namespace

std::size_t NarrowPieceLength(const char* text, std::size_t size, std::size_t piece) {
  if (size <= piece) return size;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // After a byte below 0x40: a character of its own in every encoding.
  const std::size_t window = std::min(piece, kBoundaryWindow);
  for (std::size_t end = piece; end > piece - window; --end) {
    if (bytes[end - 1] < 0x40) return end;
  }
  // Before a byte that does not continue a UTF-8 sequence (text[piece] is the
  // first byte of the next piece); a sequence is at most four bytes long.
  for (std::size_t end = piece; end > piece - 4; --end) {
    if ((bytes[end] & 0xC0u) != 0x80u) return end;
  }
  return piece;  // Inside a run of stray continuation bytes: each is one character.
}

namespace {

// The length of the piece of wide text that starts at `text`: never between
// the two halves of a surrogate pair.
std::size_t WidePieceLength(const wchar_t* text, std::size_t size, std::size_t piece) {
  if (size <= piece) return size;
  const wchar_t last = text[piece - 1];
  // unreached on Linux: a surrogate pair is two units only where wchar_t has 16 bits
  return last >= wchar_t{0xD800} && last <= wchar_t{0xDBFF} ? piece - 1 : piece;
}

// unreached on Linux: the UTF-8 codec fails only past INT_MAX units, which no piece reaches; the
// Win32 conversions fail in the mingw build
[[noreturn]] void ThrowConversionFailed() {
  throw std::range_error("misc::oxString: the system's text conversion failed");
}

}  // namespace

// Two passes over the same pieces: the sizes first, so that the result is
// allocated once at its exact size, then the conversions into it. For a text
// of one piece this is the size query and the conversion of a single call.
std::wstring WidenInPieces(const char* text, std::size_t size, TextEncoding encoding,
                           std::size_t piece) {
  std::size_t total = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = NarrowPieceLength(text + at, size - at, piece);
    const int needed = WidenPiece(encoding, text + at, n, nullptr, 0);
    // unreached on Linux: a failure of the system conversion, which the POSIX layer never gives
    if (needed <= 0) return {};
    total += static_cast<std::size_t>(needed);
    at += n;
  }
  std::wstring wide(total, L'\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = NarrowPieceLength(text + at, size - at, piece);
    const int converted =
        WidenPiece(encoding, text + at, n, wide.data() + written, total - written);
    // unreached on Linux: a failure of the system conversion, which the POSIX layer never gives
    if (converted <= 0) return {};
    written += static_cast<std::size_t>(converted);
    at += n;
  }
  // unreached on Linux: the system counting one size and converting another, never in the POSIX
  // layer
  if (written != total) return {};  // The system's count and its conversion disagree.
  return wide;
}

std::string NarrowInPieces(const wchar_t* text, std::size_t size, TextEncoding encoding,
                           std::size_t piece) {
  std::size_t total = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = WidePieceLength(text + at, size - at, piece);
    const int needed = NarrowPiece(encoding, text + at, n, nullptr, 0);
    // unreached on Linux: a failure of the system conversion, which the POSIX layer never gives
    if (needed <= 0) ThrowConversionFailed();
    total += static_cast<std::size_t>(needed);
    at += n;
  }
  std::string narrow(total, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = WidePieceLength(text + at, size - at, piece);
    const int converted =
        NarrowPiece(encoding, text + at, n, narrow.data() + written, total - written);
    // unreached on Linux: a failure of the system conversion, which the POSIX layer never gives
    if (converted <= 0) ThrowConversionFailed();
    written += static_cast<std::size_t>(converted);
    at += n;
  }
  // unreached on Linux: the system counting one size and converting another, never in the POSIX
  // layer
  if (written != total) ThrowConversionFailed();
  return narrow;
}

}  // namespace internal

oxString::oxString(const wchar_t* text) : mWide(text) {}

oxString::oxString(const char* text) : mWide(ToWide(text, -1)) {}

oxString::oxString(const char* first, std::size_t size) : mWide(first, first + size) {}

oxString::oxString(std::string_view text) {
  if (text.empty()) return;  // A default view's data() may be null.
  mWide = internal::WidenInPieces(text.data(), text.size(), internal::TextEncoding::kNarrow,
                                  internal::kMaxNarrowPiece);
}

oxString& oxString::operator=(const oxString& other) {
  if (this != &other) mWide = other.mWide;
  mNarrow.clear();
  return *this;
}

oxString& oxString::operator=(oxString&& other) noexcept {
  if (this != &other) {
    mWide = std::move(other.mWide);
    other.mWide.clear();
    other.mNarrow.clear();
  }
  mNarrow.clear();
  return *this;
}

// std::wstring::append reads its argument before it lets its own storage go,
// so both forms hold when `text` is this value or points into its content.
oxString& oxString::operator+=(const oxString& text) {
  mWide += text.mWide;
  mNarrow.clear();
  return *this;
}

oxString& oxString::operator+=(const wchar_t* text) {
  mWide += text;
  mNarrow.clear();
  return *this;
}

oxString& oxString::operator+=(std::wstring_view text) {
  mWide += text;
  mNarrow.clear();
  return *this;
}

const std::string& oxString::GetNarrowString() & {
  // Converted every time (the wide content may have changed through a
  // reference that GetMutableWideString() gave out), but kept where it is when
  // the text is the same, so that the pointers and views a caller took from an
  // earlier call stay valid as long as the value is unchanged.
  std::string narrow = ToNarrow(mWide);
  if (narrow != mNarrow) mNarrow = std::move(narrow);
  return mNarrow;
}

std::string oxString::ToUtf8() const {
  return internal::NarrowInPieces(mWide.data(), mWide.size(), internal::TextEncoding::kUtf8,
                                  internal::kMaxWidePiece);
}

oxString oxString::FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  return oxString(internal::WidenInPieces(text.data(), text.size(), internal::TextEncoding::kUtf8,
                                          internal::kMaxNarrowPiece));
}

std::wstring oxString::ToWide(const char* text, std::int32_t length) {
  if (text == nullptr || length == 0 || length < -1) return {};
  // With -1 the terminator is found here rather than by the platform, whose
  // calls count in 32 bits, so that a longer text is converted too.
  const std::size_t size = length == -1 ? std::strlen(text) : static_cast<std::size_t>(length);
  if (size == 0) return {};
  return internal::WidenInPieces(text, size, internal::TextEncoding::kNarrow,
                                 internal::kMaxNarrowPiece);
}

std::string oxString::ToNarrow(const std::wstring& text) {
  return internal::NarrowInPieces(text.data(), text.size(), internal::TextEncoding::kNarrow,
                                  internal::kMaxWidePiece);
}

namespace {

// Builds the concatenation with one allocation of the exact size.
oxString Concatenate(const wchar_t* left, std::size_t leftSize, const wchar_t* right,
                     std::size_t rightSize) {
  std::wstring text;
  text.reserve(leftSize + rightSize);
  text.append(left, leftSize).append(right, rightSize);
  return oxString(std::move(text));
}

}  // namespace

oxString operator+(const oxString& left, const oxString& right) {
  const std::wstring& l = left.GetWideString();
  const std::wstring& r = right.GetWideString();
  return Concatenate(l.data(), l.size(), r.data(), r.size());
}

oxString operator+(const oxString& left, const wchar_t* right) {
  const std::wstring& l = left.GetWideString();
  return Concatenate(l.data(), l.size(), right, std::char_traits<wchar_t>::length(right));
}

oxString operator+(const wchar_t* left, const oxString& right) {
  const std::wstring& r = right.GetWideString();
  return Concatenate(left, std::char_traits<wchar_t>::length(left), r.data(), r.size());
}

oxString operator+(const oxString& left, std::wstring_view right) {
  const std::wstring& l = left.GetWideString();
  return Concatenate(l.data(), l.size(), right.data(), right.size());
}

oxString operator+(std::wstring_view left, const oxString& right) {
  const std::wstring& r = right.GetWideString();
  return Concatenate(left.data(), left.size(), r.data(), r.size());
}

oxString operator+(const oxString& left, const std::wstring& right) {
  return left + std::wstring_view(right);
}

oxString operator+(const std::wstring& left, const oxString& right) {
  return std::wstring_view(left) + right;
}

std::wostream& operator<<(std::wostream& out, const oxString& text) {
  return out << text.GetWideString();
}

std::ostream& operator<<(std::ostream& out, const oxString& text) {
  return out << oxString::ToNarrow(text.GetWideString());
}

}  // namespace misc
