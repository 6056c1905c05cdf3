#include "misc/strings/oxString.h"

#include <limits>
#include <stdexcept>

#include "misc/platform/platform.h"

namespace misc {

oxString::oxString(const wchar_t* text) : mWide(text) {}

oxString::oxString(const char* text) : mWide(ToWide(text, -1)) {}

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

const std::string& oxString::GetNarrowString() {
  mNarrow = ToNarrow(mWide);
  return mNarrow;
}

std::wstring oxString::ToWide(const char* text, std::int32_t length) {
  if (text == nullptr) return {};
  const int needed = platform::NarrowToWide(text, length, nullptr, 0);
  if (needed <= 0) return {};

  // The result string itself serves as the conversion buffer.
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  int converted = platform::NarrowToWide(text, length, wide.data(), needed);
  if (converted > 0 && length == -1) --converted;  // Drop the converted terminator.
  wide.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
  return wide;
}

std::string oxString::ToNarrow(const std::wstring& text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("misc::oxString::ToNarrow: text too long to convert");
  }
  const int length = static_cast<int>(text.size());
  const int needed = platform::WideToNarrow(text.data(), length, nullptr, 0);
  if (needed <= 0) return {};

  std::string narrow(static_cast<std::size_t>(needed), '\0');
  const int converted = platform::WideToNarrow(text.data(), length, narrow.data(), needed);
  narrow.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
  return narrow;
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

}  // namespace misc
