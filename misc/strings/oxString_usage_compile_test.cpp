// Code as a user writes it with oxString's standard vocabulary. It is only
// compiled, once per language standard the library supports, with the
// project's strictest warnings as errors: a warning that the header draws from
// a user's code (a conversion, a shadowed name, an ambiguous overload) fails
// the build. What the calls do is tested in oxString_test.cpp.

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "misc/strings/oxString.h"

namespace user {

std::size_t UseTextVocabulary(std::wstring_view name, const std::string& utf8);

std::size_t UseTextVocabulary(std::wstring_view name, const std::string& utf8) {
  const misc::oxString fromView(name);
  misc::oxString fromString(std::wstring(L"value"));
  const misc::oxString fromUtf8 = misc::oxString::FromUtf8(utf8);
  const misc::oxString fromLiteral = misc::oxString::FromUtf8("caf\xC3\xA9");

  std::map<misc::oxString, int> ordered{{fromView, 1}, {fromUtf8, 2}};
  ordered[fromLiteral] = 3;
  std::unordered_map<misc::oxString, std::size_t> hashed;
  hashed.emplace(fromString, fromString.size());
  std::unordered_set<misc::oxString> seen{fromView, fromUtf8};
  std::vector<misc::oxString> sorted{fromView, fromString, fromUtf8};
  std::sort(sorted.begin(), sorted.end());
  const bool ordering = fromView < fromString || fromView > fromString || fromView <= fromUtf8 ||
                        fromView >= fromUtf8;

  std::wostringstream wide;
  wide << fromView << L' ' << fromString;
  std::ostringstream narrow;
  narrow << fromView << ' ' << fromUtf8;
  std::cout << fromLiteral.ToUtf8().size() << '\n';

  // The accessors of a temporary hand out the string itself.
  const std::string& kept = misc::oxString(L"temporary").GetNarrowString();
  std::wstring taken = std::move(fromString).GetWideString();

  // Standard narrow text, and standard wide text on either side of ==, != , <
  // and +, the value's own content included.
  const misc::oxString fromNarrow(utf8);
  const misc::oxString fromNarrowView{std::string_view(utf8)};
  const std::wstring standard = L"standard";
  const wchar_t* const pointer = L"pointer";
  const bool compared =
      fromView == standard || standard == fromView || fromView == name || name == fromView ||
      fromView == pointer || pointer == fromView || fromView == L"literal" ||
      L"literal" == fromView || fromView != standard || standard != fromView || fromView != name ||
      name != fromView || fromView != pointer || pointer != fromView || fromView < standard ||
      standard < fromView || fromView < name || name < fromView || fromView < pointer ||
      pointer < fromView || fromView == fromView.GetWideString() || fromView == fromNarrow;
  const misc::oxString joined = fromView + standard + name + pointer + L"literal" + fromView;
  const misc::oxString prefixed = standard + (name + (pointer + (L"literal" + fromView)));
  misc::oxString doubled = fromNarrowView + fromNarrowView.GetWideString();
  doubled += standard;
  doubled += name;
  doubled += doubled.GetWideString();
  std::size_t letters = 0;
  for (const wchar_t c : joined) letters += c == L'a' ? 1u : 0u;
  const auto found = std::find(prefixed.begin(), prefixed.end(), L'p');

  return ordered.size() + hashed.size() + seen.count(fromUtf8) + sorted.size() +
         static_cast<std::size_t>(ordering) + wide.str().size() + narrow.str().size() +
         kept.size() + taken.size() + (fromView.empty() ? 0u : 1u) +
         static_cast<std::size_t>(compared) + letters + doubled.size() +
         static_cast<std::size_t>(found - prefixed.begin());
}

}  // namespace user
