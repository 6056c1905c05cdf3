/*
 * Checks the two exceptions that carry numbers, one for a failed allocation and one for an index
 * out of range. For each, a table test compares the stored numbers and the exact message built
 * from them. A second test then sends one object through Throw() and Clone() and checks the type,
 * numbers and message of the copies.
 */
#include "misc/exceptions/oxMemoryException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <typeinfo>

#include "misc/exceptions/oxIdxRangeException.h"
#include "tests/support/expect_throw.h"

namespace misc {
namespace {

// 2^64 - 1, the largest size or index: its 20 digits would come out as -1 if the conversion to
// text went through a signed type.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(oxMemoryException, MessageShowsTheSize) {
  const struct {
    std::uint64_t size;
    const wchar_t* message;
  } cases[] = {
      {0, L"Allocation of 0 bytes failed."},
      {1024, L"Allocation of 1024 bytes failed."},
      {kMax, L"Allocation of 18446744073709551615 bytes failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const oxMemoryException e(c.size);
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.GetSize(), c.size);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(), c.message);
    EXPECT_EQ(e.GetErrorMessage().GetNarrowCopy(), "");
    EXPECT_TRUE(e.GetErrorHistory().empty());
  }
}

TEST(oxMemoryException, CopiesKeepTypeSizeAndMessage) {
  const oxMemoryException e(4096);
  const auto thrown = test::CatchThrown<oxMemoryException>([&] {
    // Called through the base, so that the override is reached by virtual dispatch; throwing a
    // plain base copy would lose the size.
    const oxException& base = e;
    base.Throw();
  });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetSize(), 4096u);
  EXPECT_EQ(thrown->GetErrorMessage(), e.GetErrorMessage());
  EXPECT_TRUE(test::CatchThrown<oxException>([&] { e.Throw(); }, false));

  const oxSharedPtr<oxException> clone = e.Clone();
  const oxException& cloned = *clone;  // typeid of a plain reference: no call inside it.
  // Stops the test on a mismatch: the static_cast below is valid only if the clone really is an
  // oxMemoryException.
  ASSERT_EQ(typeid(cloned), typeid(oxMemoryException));
  EXPECT_EQ(static_cast<const oxMemoryException&>(*clone).GetSize(), 4096u);
  EXPECT_EQ(clone->GetErrorMessage(), e.GetErrorMessage());
}

TEST(oxIdxRangeException, MessageShowsBothIndices) {
  // The constructor does not compare the two numbers: the last two rows hold an index within the
  // limit and still give a message.
  const struct {
    std::uint64_t maxIndex;
    std::uint64_t index;
    const wchar_t* message;
  } cases[] = {
      {9, 10, L"Index out of bounds. Max index accepted: 9, index given: 10."},
      {kMax, 1, L"Index out of bounds. Max index accepted: 18446744073709551615, index given: 1."},
      {0, 0, L"Index out of bounds. Max index accepted: 0, index given: 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const oxIdxRangeException<std::uint64_t> e(c.maxIndex, c.index);
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.GetMaxIndex(), c.maxIndex);
    EXPECT_EQ(e.GetIndex(), c.index);
    EXPECT_EQ(e.GetErrorMessage().GetWideString(), c.message);
    EXPECT_EQ(e.GetErrorMessage().GetNarrowCopy(), "");
    EXPECT_TRUE(e.GetErrorHistory().empty());
  }
}

TEST(oxIdxRangeException, CopiesKeepTypeAndIndices) {
  using Range = oxIdxRangeException<std::uint64_t>;
  // Unequal values, so that a copy with the two swapped would fail the checks below.
  const Range e(2, 4);
  const auto thrown = test::CatchThrown<Range>([&] {
    const oxException& base = e;
    base.Throw();
  });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetMaxIndex(), 2u);
  EXPECT_EQ(thrown->GetIndex(), 4u);
  EXPECT_EQ(thrown->GetErrorMessage(), e.GetErrorMessage());

  const oxSharedPtr<oxException> clone = e.Clone();
  const oxException& cloned = *clone;
  ASSERT_EQ(typeid(cloned), typeid(Range));
  EXPECT_EQ(static_cast<const Range&>(*clone).GetIndex(), 4u);
  EXPECT_EQ(clone->GetErrorMessage(), e.GetErrorMessage());
}

}  // namespace
}  // namespace misc
