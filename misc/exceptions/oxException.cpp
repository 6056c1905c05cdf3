/*
 * Builds exceptions that carry their causes as one flat list, and renders them as text. The
 * constructor copies the previous exception's list behind that exception's own entry, so the
 * report is a single loop that follows no pointers. Both stream operators print that report.
 */
#include "misc/exceptions/oxException.h"

#include <ostream>

#include "misc/exceptions/conversions.h"

namespace misc {
namespace {

oxString CodeText(std::int32_t code) {
  // The magnitude of INT32_MIN does not fit an int32, but does fit a uint64.
  const std::int64_t wide = code;
  const auto magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  return code < 0 ? L"-" + ToString(magnitude) : ToString(magnitude);
}

void AppendEntry(oxString& report, std::int32_t code, const oxString& message) {
  report += L"code ";
  report += CodeText(code);
  report += L": ";
  report += message;
}

}  // namespace

oxException::oxException(std::int32_t code, const oxString& message, const oxException* previous)
    : mMessage(message), mCode(code) {
  if (previous == nullptr) return;
  // Newest first: a previous error 5 with history {3, 1} gives {5, 3, 1}. The one reservation
  // covers every entry, so neither insertion reallocates.
  mHistory.reserve(previous->mHistory.size() + 1);
  mHistory.emplace_back(previous->mCode, previous->mMessage);
  mHistory.insert(mHistory.end(), previous->mHistory.begin(), previous->mHistory.end());
}

oxException::oxException(const oxException& other) = default;

oxException::~oxException() = default;

oxString oxException::GetErrorMessage() const&& { return mMessage; }

std::vector<oxErrorRecord> oxException::GetErrorHistory() const&& { return mHistory; }

// This creates a plain oxException, so a subclass must override it for the copy to keep its type.
oxSharedPtr<oxException> oxException::Clone() const {
  return oxSharedPtr<oxException>(new oxException(*this));
}

oxString oxException::GetErrorReport() const {
  oxString report;
  AppendEntry(report, mCode, mMessage);
  for (const oxErrorRecord& record : mHistory) {
    // The break precedes each cause, so nothing follows the last message.
    report += L"\n  caused by ";
    AppendEntry(report, record.mCode, record.mMessage);
  }
  return report;
}

std::wostream& operator<<(std::wostream& out, const oxException& error) {
  return out << error.GetErrorReport();
}

std::ostream& operator<<(std::ostream& out, const oxException& error) {
  return out << error.GetErrorReport();
}

}  // namespace misc
