// Conversion of texts of any length through the platform's conversions, whose
// lengths are 32-bit: the text is converted in pieces, each ending on a
// character boundary, so that the result is that of one conversion of the whole
// text. Private to the library (never installed); oxString uses it with the
// largest pieces the platform takes, and its tests with small ones.

#ifndef MISC_STRINGS_INTERNAL_TEXT_PIECES_H_
#define MISC_STRINGS_INTERNAL_TEXT_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace misc::internal {

enum class TextEncoding {
  kNarrow,  // The process's narrow encoding: the ANSI code page on Windows, UTF-8 elsewhere.
  kUtf8,    // UTF-8 on every platform.
};

// The largest piece of narrow text (in bytes) given to one platform call: a
// byte becomes at most one wide code unit, so the result fits the call's count.
constexpr std::size_t kMaxNarrowPiece = std::numeric_limits<std::int32_t>::max();

// The largest piece of wide text (in code units) given to one platform call: a
// code unit becomes at most four bytes (a code point on POSIX systems, half a
// surrogate pair's four bytes on Windows), so the result fits the call's count.
constexpr std::size_t kMaxWidePiece = std::numeric_limits<std::int32_t>::max() / 4;

// The smallest pieces with which both conversions still make progress at every
// position (a boundary is looked for among a piece's last four units).
constexpr std::size_t kMinPiece = 5;

// `size` bytes of `encoding` text as wide text. A piece ends after the last
// byte below 0x40 among its last kBoundaryWindow bytes (such a byte is a
// character of its own in UTF-8 and in every ANSI code page, double-byte ones
// included), else before its last byte that does not continue a UTF-8 sequence.
// That second rule knows no double-byte code page: there, a piece of a text
// with no byte below 0x40 in kBoundaryWindow bytes may end inside a character
// (only texts longer than kMaxNarrowPiece have pieces at all).
// Returns an empty string when a conversion of the platform fails, never a part
// of the text.
// REQUIRES: `text` is not null; kMinPiece <= piece <= kMaxNarrowPiece.
std::wstring WidenInPieces(const char* text, std::size_t size, TextEncoding encoding,
                           std::size_t piece);

// `size` code units of wide text in `encoding`. A piece never ends between the
// two halves of a surrogate pair.
// THROWS std::range_error when a conversion of the platform fails (none fails
// on any input, valid or not: unmappable characters are replaced), and
// std::bad_alloc.
// REQUIRES: `text` is not null; kMinPiece <= piece <= kMaxWidePiece.
std::string NarrowInPieces(const wchar_t* text, std::size_t size, TextEncoding encoding,
                           std::size_t piece);

// The window in which WidenInPieces looks for a byte below 0x40.
constexpr std::size_t kBoundaryWindow = 4096;

// The length of the piece of narrow text that starts at `text`, where `size`
// bytes are left and a piece takes at most `piece`: all of them if they fit,
// else by the rule of WidenInPieces. Never 0.
// REQUIRES: `text` holds `size` bytes; kMinPiece <= piece.
std::size_t NarrowPieceLength(const char* text, std::size_t size, std::size_t piece);

}  // namespace misc::internal

#endif  // MISC_STRINGS_INTERNAL_TEXT_PIECES_H_
