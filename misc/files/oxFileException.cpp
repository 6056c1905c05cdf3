#include "misc/files/oxFileException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace misc {
namespace {

// The name as the message shows it: a control character (a zero unit that
// the system refused, a line break) as \xNN, so that the message stays one
// readable line whoever prints it; GetFileName() keeps the name as given.
void AppendName(oxString& message, const oxString& fileName) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring& text = message.GetMutableWideString();
  for (const wchar_t unit : fileName) {
    // wchar_t is signed on POSIX systems; a negative unit is no control
    // character and is kept as it is.
    const auto code =
        static_cast<std::int64_t>(unit);  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
    if (code < 0 || (code >= 0x20 && code != 0x7F)) {
      text += unit;
      continue;
    }
    text += L"\\x";
    text += kHex[static_cast<std::size_t>(code / 16)];
    text += kHex[static_cast<std::size_t>(code % 16)];
  }
}

oxString Describe(const oxString& action, const oxString& fileName, const oxString& detail,
                  const oxString& reason) {
  oxString message(action);
  // A stream that was moved from or never opened has no name to show.
  if (!fileName.empty()) {
    message += L" '";
    AppendName(message, fileName);
    message += L"'";
  }
  message += detail;
  message += L": ";
  message += reason;
  return message;
}

}  // namespace

oxFileException::oxFileException(const oxString& action, const oxString& fileName,
                                 const oxString& detail, std::int32_t systemError,
                                 const oxString& reason)
    : oxException(0, Describe(action, fileName, detail, reason), nullptr),
      mFileName(fileName),
      mReason(reason),
      mSystemError(systemError) {}

void oxFileException::Throw() const { throw oxFileException(*this); }

oxSharedPtr<oxException> oxFileException::Clone() const {
  return oxSharedPtr<oxException>(new oxFileException(*this));
}

}  // namespace misc
