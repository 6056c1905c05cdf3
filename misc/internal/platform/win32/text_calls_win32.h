// The Win32 calls behind the text conversions, called through a table so that
// a test can make one of them fail. Private to the Win32 platform layer and its
// tests; the table holds the real functions unless a test replaced one.

#ifndef MISC_INTERNAL_PLATFORM_WIN32_TEXT_CALLS_WIN32_H_
#define MISC_INTERNAL_PLATFORM_WIN32_TEXT_CALLS_WIN32_H_

#include <windows.h>

#include <type_traits>
#include <utility>

#include "misc/internal/platform/scoped_call.h"

namespace misc::platform {

struct TextCalls {
  decltype(&::MultiByteToWideChar) multiByteToWideChar;
  decltype(&::WideCharToMultiByte) wideCharToMultiByte;
};

// The table the conversions of text_win32.cpp call through. Not synchronised:
// a test changes it only while no other thread converts text.
TextCalls& GetTextCalls() noexcept;

// Replaces one entry of GetTextCalls() for its own lifetime; the replacement
// may be a lambda without captures.
//
// Typical usage:
//   ScopedTextCall failing(&TextCalls::multiByteToWideChar, &FailingMultiByteToWideChar);
//   EXPECT_EQ(oxString::ToWide("abc", 3), L"");
template <typename Function>
class ScopedTextCall : public ScopedCall<TextCalls, Function> {
 public:
  template <typename Replacement>
  ScopedTextCall(Function TextCalls::*entry, Replacement replacement) noexcept
      : ScopedCall<TextCalls, Function>(GetTextCalls(), entry, replacement) {}
};

template <typename Function, typename Replacement>
ScopedTextCall(Function TextCalls::*, Replacement) -> ScopedTextCall<Function>;

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_WIN32_TEXT_CALLS_WIN32_H_
