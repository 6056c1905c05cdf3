#include "misc/files/oxFileException.h"

namespace misc {
namespace {

oxString Describe(const oxString& action, const oxString& fileName, const oxString& detail,
                  const oxString& reason) {
  oxString message(action);
  message += L" '";
  message += fileName;
  message += L"'";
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
