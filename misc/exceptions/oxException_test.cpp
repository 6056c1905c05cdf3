#include "misc/exceptions/oxException.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "tests/support/expect_throw.h"

namespace misc {
namespace {

using History = std::vector<std::pair<std::int32_t, std::wstring>>;

History HistoryOf(const oxException& e) {
  History history;
  for (const oxErrorRecord& record : e.GetErrorHistory()) {
    EXPECT_EQ(record.mMessage.GetNarrowCopy(), "");
    history.emplace_back(record.mCode, record.mMessage.GetWideString());
  }
  return history;
}

void ExpectSameError(const oxException& expected, const oxException& actual) {
  EXPECT_EQ(actual.GetErrorCode(), expected.GetErrorCode());
  EXPECT_EQ(actual.GetErrorMessage(), expected.GetErrorMessage());
  EXPECT_EQ(actual.GetErrorMessage().GetNarrowCopy(), "");
  EXPECT_EQ(HistoryOf(actual), HistoryOf(expected));
}

TEST(oxException, WithoutPreviousHasEmptyHistory) {
  const oxException e(17, L"seventeen", nullptr);
  EXPECT_EQ(e.GetErrorCode(), 17);
  EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"seventeen");
  EXPECT_TRUE(e.GetErrorHistory().empty());
  EXPECT_EQ(&e.GetErrorMessage(), &e.GetErrorMessage());  // The stored value, not a copy.
}

TEST(oxException, HistoryIsNewestFirstAndNeverHoldsItself) {
  auto e1 = std::make_unique<oxException>(1, L"first", nullptr);
  auto e2 = std::make_unique<oxException>(2, L"second", e1.get());
  EXPECT_EQ(HistoryOf(*e2), (History{{1, L"first"}}));

  oxString message(L"third");
  message.GetNarrowString();  // The narrow copy does not pass into the exception.
  const oxException e3(-3, message, e2.get());
  e1.reset();  // The history holds copies: the causes may go at once.
  e2.reset();
  EXPECT_EQ(e3.GetErrorCode(), -3);
  EXPECT_EQ(e3.GetErrorMessage().GetNarrowCopy(), "");
  EXPECT_EQ(HistoryOf(e3), (History{{2, L"second"}, {1, L"first"}}));
}

TEST(oxException, CopiesKeepCodeMessageAndHistory) {
  const oxException cause(5, L"cause", nullptr);
  const oxException e(6, L"effect", &cause);

  const oxException copy(e);
  ExpectSameError(e, copy);

  const oxSharedPtr<oxException> clone = e.Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone.GetCount(), 1u);
  const oxException& cloned = *clone;  // typeid of a plain reference: no call inside it.
  EXPECT_EQ(typeid(cloned), typeid(oxException));
  ExpectSameError(e, *clone);

  const auto thrown = test::CatchThrown<oxException>([&] { e.Throw(); });
  ASSERT_TRUE(thrown);
  ExpectSameError(e, *thrown);
}

TEST(oxException, CloneIsOwnedByAnOrdinaryCountedHandle) {
  // The clone's handle shares, moves and releases like any other; the clone
  // lives until the last holder lets go.
  const oxException e(6, L"effect", nullptr);
  oxSharedPtr<oxException> clone = e.Clone();
  oxSharedPtr<oxException> copy = clone;
  EXPECT_EQ(clone.GetCount(), 2u);
  oxSharedPtr<oxException> moved(std::move(copy));
  copy = oxSharedPtr<oxException>();  // Releasing the moved-from handle does nothing.
  EXPECT_EQ(moved.GetCount(), 2u);
  clone = oxSharedPtr<oxException>();
  EXPECT_EQ(moved.GetCount(), 1u);
  EXPECT_EQ(moved->GetErrorMessage().GetWideString(), L"effect");

  // Disowned, the last release leaves the clone to whoever deletes it.
  const oxException* raw = moved.Get();
  moved.Disown();
  moved = oxSharedPtr<oxException>();
  EXPECT_EQ(raw->GetErrorCode(), 6);
  delete raw;
}

TEST(oxException, IsNoStandardException) {
  static_assert(!std::is_base_of_v<std::exception, oxException>);
  const oxException e(0, L"not standard", nullptr);
  EXPECT_TRUE(test::CatchThrown<oxException>([&] {
    try {
      e.Throw();
    } catch (const std::exception&) {
      ADD_FAILURE() << "caught by a handler for std::exception";
    }
  }));
}

TEST(oxException, ReportShowsEveryErrorWithItsCode) {
  const oxException e1(2018, L"short read", nullptr);
  const oxException e2(-7, L"bad record", &e1);
  const oxException e3(0, L"cannot load", &e2);
  EXPECT_EQ(e3.GetErrorReport().GetWideString(),
            L"code 0: cannot load\n"
            L"  caused by code -7: bad record\n"
            L"  caused by code 2018: short read");
  const oxException lowest(INT32_MIN, L"lowest", nullptr);
  EXPECT_EQ(lowest.GetErrorReport().GetWideString(), L"code -2147483648: lowest");
}

}  // namespace
}  // namespace misc
