/*
 * Writes a status line over itself with a carriage return, at a limited rate. The constructor sets
 * the earliest time to show, Update moves that time on with every line it writes, and Finish
 * blanks the widest line shown and turns the object off. The destructor calls Finish, so the
 * output stream must outlive the object.
 */
#include "tools/misc-dump/progress.h"

#include <utility>

namespace misc::dump {

Progress::Progress(std::ostream& out, bool enabled, std::optional<std::uint64_t> total, Clock clock)
    : mOut(out), mEnabled(enabled), mTotal(total), mClock(std::move(clock)) {
  if (mEnabled) {
    mStart = mClock();
    mNextShow = mStart + kDelay;
  }
}

Progress::~Progress() { Finish(); }

void Progress::Update(std::uint64_t offset, std::uint64_t records) {
  if (!mEnabled) return;
  const auto now = mClock();
  if (now < mNextShow) return;
  mNextShow = now + kInterval;

  std::string line = "misc-dump: ";
  if (mTotal && *mTotal != 0) {
    // Doubles avoid an overflow of offset * 100 in 64 bits. The fraction is dropped, so 199 of 200
    // gives 99.
    const std::uint64_t percent =
        offset >= *mTotal ? 100
                          : static_cast<std::uint64_t>(static_cast<double>(offset) * 100.0 /
                                                       static_cast<double>(*mTotal));
    line += std::to_string(percent) + "% (" + std::to_string(offset) + " of " +
            std::to_string(*mTotal) + " bytes, ";
  } else {
    line += std::to_string(offset) + " bytes (";
  }
  line += std::to_string(records) + " records)";
  // Pads over a longer line shown before, so no old characters remain.
  const std::size_t length = line.size();
  if (length < mShownLength) line.append(mShownLength - length, ' ');
  mOut << '\r' << line << std::flush;
  // Keeps the widest length, as a padded shorter line still fills that many columns.
  mShownLength = length > mShownLength ? length : mShownLength;
}

void Progress::Finish() {
  if (mShownLength != 0) {
    mOut << '\r' << std::string(mShownLength, ' ') << '\r' << std::flush;
    mShownLength = 0;
  }
  mEnabled = false;
}

}  // namespace misc::dump
