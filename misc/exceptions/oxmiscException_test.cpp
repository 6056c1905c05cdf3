/*
 * Pins what oxmiscException promises: the text looked up for a code, the history taken from a
 * cause, and the type kept through cloning and throwing. One expected table of codes and texts
 * drives the first three tests, which compare it with the library in both directions and then
 * probe the codes around it. The remaining tests build short cause chains or throw through the
 * CatchThrown helper and inspect what arrives.
 */
#include "misc/exceptions/oxmiscException.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "tests/support/expect_throw.h"

namespace {

// The catalogue as the library's users rely on it, every text exact.
const std::map<std::int32_t, std::wstring>& ExpectedCatalogue() {
  // Built on the first call and shared by the tests after that. The initializer list keeps only
  // the first of two rows with the same code, so a repeated code here would vanish without an
  // error.
  static const std::map<std::int32_t, std::wstring> rows = {
      {2018, L"Unexpected end of binary log stream!"},
      {2149, L"Unexpected end of output stream!"},
      {2157, L"Conversion from 64-bit data to 32-bit data failed"},
      {2576, L"Conversion from value to string failed"},
      {2578, L"String too big. It can not be stored"},
      {2579, L"Conversion from string to value failed"},
      {3600, L"The requested message doesn't exist!"},
      {3601, L"The requested file couldn't be loaded!"},
      {3602, L"Failed to unload the resource file!"},
      {3603, L"Failed locking specified resource!"},
      {3604, L"Failed loading specified resource!"},
      {3605, L"The requested resource was not found!"},
      {3606, L"Invalid entry found while parsing custom resource OXMSGMAP!"},
      {3607, L"Resource dll is not initialized!"},
      {5503, L"No container available, insertion failed."},
      {6000, L"USER_BREAK"},
      {6252, L"Parser not implemented!"},
      {6253, L"Unknown keyword!"},
      {7100, L"Undefined MATH EXCEPTION TYPE!!! Please review oxMathException"},
      {7101, L"Division by zero exception"},
      {7103, L"Incompatible vectors"},
      {7104, L"Incompatible matrices"},
      {7105, L"Matrix and vector are incompatible"},
      {7109, L"Incompatible pair of matrices for this operation"},
      {7110, L"Matrix not square"},
      {7111, L"Matrix creation parameters are invalid"},
      {7112, L"Vector creation parameters are invalid"},
      {7113, L"Determinant is zero, cannot find matrix inverse"},
      {8000, L"Unrecognized action string"},
      {8001, L"The given action string is already employed"},
      {8002, L"Given action was not found in action string sheet"},
      {8003, L"No action string found for given file keyword"},
      {8004, L"No keyword found for given action string"},
      {8005, L"A keyword was already assigned for the given action string"},
      {8006, L"Value is out of range"},
      {8007, L"UTF-8 encoding is not supported"},
      {10008, L"Unknown file format."},
      {10009, L"Duplicate message IDs found during string table generation for resource dll."},
      {10011, L"Index out of bounds"},
      {10012, L"Unexpected end of input stream!"},
      {10013, L"Conversion to ascii failed"},
  };
  return rows;
}

TEST(oxmiscException, EveryRowGivesItsExactText) {
  for (const auto& [code, text] : ExpectedCatalogue()) {
    // Adds the code to any failure below, since the loop otherwise gives no hint which row broke.
    SCOPED_TRACE(code);
    const oxmiscException e(code, nullptr);
    EXPECT_EQ(e.GetErrorCode(), code);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(), text);
    // The text is expected in wide form only; a message that also carried a narrow version would
    // fail here.
    EXPECT_EQ(e.GetErrorMessage().GetNarrowCopy(), "");
    EXPECT_TRUE(e.GetErrorHistory().empty());
  }
}

// Covers the direction the row-by-row test cannot see: a row added to the library but not to the
// expected table makes the two maps differ.
TEST(oxmiscException, CatalogueHasExactlyTheseRows) {
  std::map<std::int32_t, std::wstring> actual;
  for (const misc::oxErrorCatalogueRow& row : misc::GetErrorCatalogue()) {
    // emplace reports false when the code is already present. Without this check the map would
    // swallow a duplicate row and the comparison below could still pass.
    EXPECT_TRUE(actual.emplace(row.code, row.message).second) << "duplicate " << row.code;
  }
  EXPECT_EQ(actual, ExpectedCatalogue());
}

TEST(oxmiscException, CodesWithoutARowAreUnknownAndKept) {
  // Neighbours of every row, the gaps inside blocks, and the extremes.
  std::vector<std::int32_t> codes = {0, -1, -2018, 7102, 10010, INT32_MIN, INT32_MAX};
  for (const auto& [code, text] : ExpectedCatalogue()) {
    // For 7100 the candidates are 7099 and 7101; 7101 has a row, so only 7099 is added. A one-code
    // gap such as 7102 is reached from both sides and is also listed above, which merely repeats
    // its check.
    for (std::int32_t near : {code - 1, code + 1}) {
      if (ExpectedCatalogue().count(near) == 0) codes.push_back(near);
    }
  }
  for (std::int32_t code : codes) {
    SCOPED_TRACE(code);
    const oxmiscException e(code, nullptr);
    EXPECT_EQ(e.GetErrorCode(), code);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Unknown error.");
    EXPECT_EQ(e.GetErrorMessage().GetNarrowCopy(), "");
  }
}

// The history runs from the nearest cause outwards: e is built on cause (2), which was built on
// root (1), so the codes read 2, 1. The exception's own code is not part of it.
TEST(oxmiscException, TakesTheHistoryOfItsCause) {
  const misc::oxException root(1, L"root", nullptr);
  const misc::oxException cause(2, L"cause", &root);
  const oxmiscException e(misc::error::kUnexpectedEndOfBinaryLogStream, &cause);
  // ASSERT rather than EXPECT, because the lines below index the history and must not run on a
  // shorter one.
  ASSERT_EQ(e.GetErrorHistory().size(), 2u);
  EXPECT_EQ(e.GetErrorHistory()[0].mCode, 2);
  EXPECT_EQ(e.GetErrorHistory()[0].mMessage.GetWideString(), L"cause");
  EXPECT_EQ(e.GetErrorHistory()[1].mCode, 1);
  EXPECT_EQ(e.GetErrorHistory()[1].mMessage.GetWideString(), L"root");
}

TEST(oxmiscException, ThrowAndCloneKeepTheType) {
  const misc::oxException cause(3, L"cause", nullptr);
  const oxmiscException e(6000, &cause);

  // The clone comes back as a pointer to the base, so the typeid check shows whether the copy
  // behind it is still the derived class or was sliced.
  const misc::oxSharedPtr<misc::oxException> clone = e.Clone();
  const misc::oxException& cloned = *clone;  // typeid of a plain reference: no call inside it.
  EXPECT_EQ(typeid(cloned), typeid(oxmiscException));
  EXPECT_EQ(clone->GetErrorCode(), 6000);
  EXPECT_EQ(clone->GetErrorMessage().GetWideString(), L"USER_BREAK");
  ASSERT_EQ(clone->GetErrorHistory().size(), 1u);
  EXPECT_EQ(clone->GetErrorHistory()[0].mMessage.GetWideString(), L"cause");

  // Throw is called through the base reference to exercise the virtual override. A throw of the
  // base's static type would slice the object, and the handler for oxmiscException would not
  // match.
  const misc::oxException& base = e;
  const auto thrown = misc::test::CatchThrown<oxmiscException>([&] { base.Throw(); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetErrorMessage().GetWideString(), L"USER_BREAK");
  EXPECT_EQ(thrown->GetErrorHistory().size(), 1u);
  // A handler for the base catches it too.
  EXPECT_TRUE(misc::test::CatchThrown<misc::oxException>([&] { e.Throw(); }, false));
}

// misc::oxmiscException is another name of the global class, not a class of
// its own: a handler for either name catches what the other names, and code
// that uses the namespace finds one class under the plain name.
TEST(oxmiscException, IsAlsoNamedInTheLibrarysNamespace) {
  static_assert(std::is_same_v<misc::oxmiscException, ::oxmiscException>);
  EXPECT_TRUE(misc::test::CatchThrown<misc::oxmiscException>(
      [] { throw ::oxmiscException(misc::error::kUserBreak, nullptr); }));
  EXPECT_TRUE(misc::test::CatchThrown<::oxmiscException>(
      [] { throw misc::oxmiscException(misc::error::kUserBreak, nullptr); }));
  using namespace misc;  // NOLINT(google-build-using-namespace): the lookup is what is pinned.
  // With the directive in force, the plain name is found both globally and in misc. That compiles
  // only because both lead to one type; two separate classes would make the name ambiguous.
  const oxmiscException plain(error::kUserBreak, nullptr);
  EXPECT_EQ(plain.GetErrorMessage().GetWideString(), L"USER_BREAK");
}

// The helper takes a code and no cause, so the exception must carry the catalogue text and an
// empty history.
TEST(oxmiscException, ThrowMiscErrorRaisesTheCodeWithoutHistory) {
  const auto e = misc::test::CatchThrown<oxmiscException>(
      [] { misc::ThrowMiscError(misc::error::kStringToValueFailed); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetErrorCode(), 2579);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Conversion from string to value failed");
  EXPECT_TRUE(e->GetErrorHistory().empty());
}

}  // namespace
