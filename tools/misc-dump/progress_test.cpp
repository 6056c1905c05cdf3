/*
 * Drives Progress with a hand-set clock and compares the exact characters it puts in a string
 * stream. The tests move the clock forward and then call Update, so none of them waits. Clearing
 * the stream between steps leaves just the new output to compare.
 */
#include "tools/misc-dump/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace misc::dump {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The function from Get holds a pointer to this object, so the clock must outlive the Progress
// that uses it and stay in place.
struct FakeClock {
  TimePoint now{};
  Progress::Clock Get() {
    return [this] { return now; };
  }
};

TEST(Progress, ShowsNothingWhenDisabledOrForShortRuns) {
  FakeClock clock;
  std::ostringstream out;
  {
    Progress disabled(out, false, 100, clock.Get());
    clock.now += milliseconds(5000);
    disabled.Update(50, 1);
  }
  {
    Progress quick(out, true, 100, clock.Get());
    // At 999 ms, one short of the delay, nothing may show yet.
    clock.now += Progress::kDelay - milliseconds(1);
    quick.Update(99, 9);
    quick.Finish();
  }
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, RewritesOneLineAndClearsIt) {
  FakeClock clock;
  std::ostringstream out;
  Progress progress(out, true, 200, clock.Get());
  clock.now += Progress::kDelay;
  progress.Update(100, 12);
  EXPECT_EQ(out.str(), "\rmisc-dump: 50% (100 of 200 bytes, 12 records)");

  out.str("");
  // 249 ms after the last line is too early. The 1 ms added below reaches 250, which is enough
  // because Update refuses only earlier times.
  clock.now += Progress::kInterval - milliseconds(1);
  progress.Update(150, 13);
  EXPECT_EQ(out.str(), "") << "no new line within the interval";

  clock.now += milliseconds(1);
  progress.Update(200, 20);
  EXPECT_EQ(out.str(), "\rmisc-dump: 100% (200 of 200 bytes, 20 records)");

  out.str("");
  progress.Finish();
  const std::string blank(std::string("misc-dump: 100% (200 of 200 bytes, 20 records)").size(),
                          ' ');
  EXPECT_EQ(out.str(), "\r" + blank + "\r");
  out.str("");
  clock.now += milliseconds(5000);
  progress.Update(200, 21);
  EXPECT_EQ(out.str(), "") << "nothing after Finish";
}

TEST(Progress, ShorterLinesCoverLongerOnesAndSizeMayBeUnknown) {
  FakeClock clock;
  std::ostringstream out;
  Progress progress(out, true, std::nullopt, clock.Get());
  clock.now += Progress::kDelay;
  progress.Update(123456, 1000);
  EXPECT_EQ(out.str(), "\rmisc-dump: 123456 bytes (1000 records)");
  out.str("");
  clock.now += Progress::kInterval;
  progress.Update(9, 1);  // Not a real sequence; shows the padding.
  // The first line has 38 characters and this one 30, so 8 spaces follow.
  EXPECT_EQ(out.str(), "\rmisc-dump: 9 bytes (1 records)        ");
}

}  // namespace
}  // namespace misc::dump
