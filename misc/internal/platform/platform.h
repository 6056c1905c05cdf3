// The port contract: the few operating-system services that the portable code
// of the library needs, each with its contract. There is one implementation per
// platform (misc/internal/platform/win32 and misc/internal/platform/posix), chosen by the build;
// no other file of the library includes an operating-system header. What a
// port provides, as a checklist, and how to add one: README.md beside this file.
//
// This header is private to the library and never installed. Every function is
// safe to call from any thread unless its comment says otherwise; none throws.

#ifndef MISC_INTERNAL_PLATFORM_PLATFORM_H_
#define MISC_INTERNAL_PLATFORM_PLATFORM_H_

#include <cstdint>

namespace misc::platform {

// ---- Text -------------------------------------------------------------------
//
// Both conversions follow one calling convention, that of the Win32 code-page
// conversions: `length` counts input code units, and -1 means "up to and
// including the terminating zero", which is then converted and counted too.
// With `out` null (or `capacity` 0) nothing is written and the function returns
// the number of output code units the conversion needs. Otherwise it writes the
// converted text to `out` and returns the number written, or 0 when `capacity`
// is too small. A result of 0 also means failure (a length of 0 or below -1, or
// a null input). Conversion never stops early at invalid input.
//
// Narrow text is in the process's narrow encoding: the ANSI code page on
// Windows, UTF-8 on POSIX systems. Wide text is UTF-16 on Windows and one code
// point per `wchar_t` on POSIX systems. The Utf8 pair converts UTF-8 on every
// platform with the library's own codec, one file for every platform
// (misc/internal/platform/utf8/utf8.h, which gives its rules for ill-formed input): the
// same text on Windows and elsewhere. On POSIX systems the narrow pair is the
// Utf8 pair; on Windows it is the system's conversion of the ANSI code page,
// which decides what becomes of characters the code page cannot show.
//
// Lengths are 32-bit: a caller with more text converts it in pieces, each
// ending on a character boundary (see misc/strings/internal/text_pieces.h).

int NarrowToWide(const char* text, int length, wchar_t* out, int capacity) noexcept;
int WideToNarrow(const wchar_t* text, int length, char* out, int capacity) noexcept;
int Utf8ToWide(const char* text, int length, wchar_t* out, int capacity) noexcept;
int WideToUtf8(const wchar_t* text, int length, char* out, int capacity) noexcept;

// ---- Process mutex ------------------------------------------------------------
//
// In misc/internal/platform/mutex.h: its lock and unlock are inline on POSIX systems,
// so that header brings in <pthread.h> and is included only where a mutex is
// used.

// ---- Pages ------------------------------------------------------------------
//
// Large blocks of memory taken from the system by whole pages, so that a block
// can grow without its bytes being copied: on Linux its pages are moved into a
// larger mapping (mremap), on Windows a reserved address range is committed
// further. On other POSIX systems, which have no mremap, a growing block is
// mapped anew and its kept bytes are copied once; the POSIX file chooses.
// The system fills new pages with zeros when they are first touched. Sizes are
// in bytes; a block may hold more than asked for (up to the next page).

// A new block of at least `size` bytes (size > 0) that starts at a page
// boundary, or null when the system refuses.
void* MapPages(std::uint64_t size) noexcept;

// Grows a block to at least `newSize` bytes, keeping at least its first `keep`
// bytes, and returns its address, which may have changed. Returns null when
// the system refuses; the block is then left exactly as it was.
// REQUIRES: `block` came from MapPages or GrowPages, which were last given
// `oldSize` for it; keep <= oldSize < newSize.
void* GrowPages(void* block, std::uint64_t oldSize, std::uint64_t keep,
                std::uint64_t newSize) noexcept;

// Gives a block back to the system. Null does nothing.
// REQUIRES: MapPages or GrowPages were last given `size` for `block`.
void UnmapPages(void* block, std::uint64_t size) noexcept;

// ---- Scheduling ---------------------------------------------------------------

// Gives the rest of the calling thread's time slice to another thread that is
// ready to run, if there is one.
void YieldThread() noexcept;

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_PLATFORM_H_
