#include "misc/exceptions/oxException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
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
}

// Both stream operators write the whole report (every line of the history,
// not only the message) after what the stream already holds, and add nothing.
TEST(oxException, StreamOperatorsWriteTheReport) {
  const oxException cause(2018, L"short read", nullptr);
  const oxException error(-7, L"cannot load \u00e9", &cause);
  const std::wstring report = L"code -7: cannot load \u00e9\n  caused by code 2018: short read";

  std::wostringstream wide;
  wide << L"[" << error << L"]";
  EXPECT_EQ(wide.str(), L"[" + report + L"]");

  const oxException ascii(0, L"cannot load", &cause);
  std::ostringstream narrow;
  narrow << "[" << ascii << "]";
  EXPECT_EQ(narrow.str(), "[code 0: cannot load\n  caused by code 2018: short read]");
}

TEST(oxException, ReportWritesEveryCodeInSignedDecimal) {
  // The sign and the magnitude are found apart: -1 is where a boundary of
  // either test off by one shows ("1", or the 20 digits of 2^64 - 1), 0 and 1
  // where the other side of it does, INT32_MIN where the magnitude overflows
  // an int32.
  const struct {
    std::int32_t code;
    const wchar_t* report;
  } cases[] = {
      {-1, L"code -1: m"},
      {0, L"code 0: m"},
      {1, L"code 1: m"},
      {-2, L"code -2: m"},
      {-10, L"code -10: m"},
      {INT32_MAX, L"code 2147483647: m"},
      {INT32_MIN + 1, L"code -2147483647: m"},
      {INT32_MIN, L"code -2147483648: m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const oxException e(c.code, L"m", nullptr);
    EXPECT_EQ(e.GetErrorReport().GetWideString(), c.report);
    // The same text for a cause in the history.
    const oxException effect(5, L"e", &e);
    EXPECT_EQ(effect.GetErrorReport().GetWideString(),
              std::wstring(L"code 5: e\n  caused by ") + c.report);
  }
}

// Long enough that no string keeps it inside its own object, so that a
// reference into a destroyed exception reads freed heap memory (which
// AddressSanitizer reports).
const wchar_t kLongMessage[] = L"A message long enough to live on the heap, not in the string";

oxException MakeError() {
  const oxException cause(2018, kLongMessage, nullptr);
  return oxException(7, kLongMessage, &cause);
}

TEST(oxException, AccessorsOfATemporaryGiveValuesOfTheirOwn) {
  // An exception the caller holds hands out references, no copies; a
  // temporary hands out values, so that nothing can refer into it once gone.
  using MessageRef = decltype(std::declval<const oxException&>().GetErrorMessage());
  using HistoryRef = decltype(std::declval<const oxException&>().GetErrorHistory());
  static_assert(std::is_same_v<MessageRef, const oxString&>);
  static_assert(std::is_same_v<HistoryRef, const std::vector<oxErrorRecord>&>);
  static_assert(std::is_same_v<decltype(std::declval<oxException>().GetErrorMessage()), oxString>);
  static_assert(
      std::is_same_v<decltype(std::declval<const oxException>().GetErrorMessage()), oxString>);
  static_assert(std::is_same_v<decltype(std::declval<oxException>().GetErrorHistory()),
                               std::vector<oxErrorRecord>>);
  static_assert(std::is_same_v<decltype(std::declval<const oxException>().GetErrorHistory()),
                               std::vector<oxErrorRecord>>);

  const oxString& message = MakeError().GetErrorMessage();
  EXPECT_EQ(message.GetWideString(), kLongMessage);
  const std::vector<oxErrorRecord>& history = MakeError().GetErrorHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].mMessage.GetWideString(), kLongMessage);
  std::vector<std::int32_t> codes;
  for (const oxErrorRecord& record : MakeError().GetErrorHistory()) {
    EXPECT_EQ(record.mMessage.GetWideString(), kLongMessage);
    codes.push_back(record.mCode);
  }
  EXPECT_EQ(codes, std::vector<std::int32_t>{2018});

  // A const temporary (or a const exception moved from) is copied, not moved
  // from: the exception itself keeps what it has.
  const oxException kept = MakeError();
  const oxString copied = std::move(kept).GetErrorMessage();  // NOLINT(performance-move-const-arg)
  const std::vector<oxErrorRecord> copiedHistory =
      std::move(kept).GetErrorHistory();  // NOLINT(performance-move-const-arg)
  EXPECT_EQ(copied.GetWideString(), kLongMessage);
  EXPECT_EQ(copiedHistory.size(), 1u);
  EXPECT_EQ(kept.GetErrorMessage().GetWideString(), kLongMessage);
  EXPECT_EQ(kept.GetErrorHistory().size(), 1u);
}

TEST(oxErrorRecord, SelfAssignmentAndCopiesFromAHistoryKeepTheRecord) {
  const oxException e = MakeError();
  oxErrorRecord record = e.GetErrorHistory()[0];
  EXPECT_EQ(record.mCode, 2018);
  EXPECT_EQ(record.mMessage.GetWideString(), kLongMessage);

  record.mMessage.GetNarrowString();
  oxErrorRecord& same = record;
  record = same;
  EXPECT_EQ(record.mCode, 2018);
  EXPECT_EQ(record.mMessage.GetWideString(), kLongMessage);
  EXPECT_EQ(record.mMessage.GetNarrowCopy(), "");  // Emptied, self-assignment included.
  record = std::move(same);
  EXPECT_EQ(record.mCode, 2018);
  EXPECT_EQ(record.mMessage.GetWideString(), kLongMessage);

  // Records of one history assigned to each other, one of them to itself.
  std::vector<oxErrorRecord> history = oxException(1, L"outer", &e).GetErrorHistory();
  ASSERT_EQ(history.size(), 2u);
  history[1] = history[0];
  history[0] = history[0];
  for (const oxErrorRecord& r : history) {
    EXPECT_EQ(r.mCode, 7);
    EXPECT_EQ(r.mMessage.GetWideString(), kLongMessage);
  }

  // An exception whose message is a record of its own cause's history: the
  // message is copied before anything of the cause is.
  const oxException again(9, e.GetErrorHistory()[0].mMessage, &e);
  EXPECT_EQ(again.GetErrorMessage().GetWideString(), kLongMessage);
  EXPECT_EQ(HistoryOf(again), (History{{7, kLongMessage}, {2018, kLongMessage}}));
}

// The terminate handler that oxException.h shows, as a program would install
// it: what an uncaught library exception prints on its way out.
void PrintUncaughtReport() {
  if (const std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const misc::oxException& error) {
      misc::oxString report = error.GetErrorReport();
      std::fprintf(stderr, "uncaught %s\n", report.GetNarrowString().c_str());
    } catch (...) {
    }
  }
  std::abort();
}

TEST(oxExceptionDeathTest, TerminateHandlerCanPrintTheReport) {
  EXPECT_DEATH(
      {
        std::set_terminate(PrintUncaughtReport);
        const oxException cause(2018, L"short read", nullptr);
        const oxException error(0, L"cannot load", &cause);
        // Thrown through a noexcept function, so that no handler can catch it.
        [&]() noexcept { error.Throw(); }();
      },
      "uncaught code 0: cannot load\n  caused by code 2018: short read");
}

}  // namespace
}  // namespace misc
