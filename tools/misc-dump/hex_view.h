// The bytes around a failure, as misc-dump shows them: a few lines of
// offset, hex and ASCII, with a caret under the byte where the failing
// value starts, so that a user sees what is there instead of what the
// layout expected:
//
//   000000B0  6C 6F 61 64 65 72 09 00  00 00 64 00 6F 00 6E 00  |loader....d.o.n.|
//                               ^^ offset 182
//
// Plain values; safe to call from any thread.

#ifndef MISC_TOOLS_MISC_DUMP_HEX_VIEW_H_
#define MISC_TOOLS_MISC_DUMP_HEX_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

namespace misc::dump {

inline constexpr std::uint64_t kHexLineBytes = 16;

// Where the view around `mark` starts: two lines before the line of `mark`,
// at a multiple of kHexLineBytes, never before 0.
std::uint64_t HexViewStart(std::uint64_t mark) noexcept;

// The view of `bytes`, which start at offset `first` (a multiple of
// kHexLineBytes), with the caret under `mark`, and the bytes outside
// printable ASCII as '.'. Each line ends in "\n" and starts with `indent`.
// A `mark` at the end of `bytes` (the data ran out there) is shown on a
// line of its own, with "(end of data)".
std::string HexView(const std::vector<std::uint8_t>& bytes, std::uint64_t first, std::uint64_t mark,
                    const std::string& indent);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_HEX_VIEW_H_
