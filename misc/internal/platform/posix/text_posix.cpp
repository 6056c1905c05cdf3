// The narrow encoding of POSIX systems is UTF-8, whatever the locale says: the
// narrow pair of platform.h is the library's own UTF-8 codec
// (misc/internal/platform/utf8), with its rules for ill-formed input.

#include "misc/internal/platform/platform.h"

namespace misc::platform {

int NarrowToWide(const char* text, int length, wchar_t* out, int capacity) noexcept {
  return Utf8ToWide(text, length, out, capacity);
}

int WideToNarrow(const wchar_t* text, int length, char* out, int capacity) noexcept {
  return WideToUtf8(text, length, out, capacity);
}

}  // namespace misc::platform
