// Progress of a long misc-dump run, shown on one line of the error stream
// that is rewritten in place: "misc-dump: 45% (1200000 of 2650000 bytes,
// 30000 records)". It appears only when enabled (the tool enables it when
// stderr is a terminal and stdout is not, so that it never mixes with the
// records or lands in a file) and only once a run has lasted kDelay, so a
// short run shows nothing. Finish(), or the destructor, clears the line.
//
// Thread safety: none; one thread reports progress.

#ifndef MISC_TOOLS_MISC_DUMP_PROGRESS_H_
#define MISC_TOOLS_MISC_DUMP_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace misc::dump {

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds kDelay{1000};    // Before the first line.
  static constexpr std::chrono::milliseconds kInterval{250};  // Between two lines.

  // `total` is the input's size in bytes when known. `clock` is a seam for
  // tests; it defaults to the steady clock.
  Progress(std::ostream& out, bool enabled, std::optional<std::uint64_t> total,
           Clock clock = &std::chrono::steady_clock::now);
  ~Progress();

  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Reports that `offset` bytes and `records` records are done. Cheap when
  // nothing is shown: one clock reading.
  void Update(std::uint64_t offset, std::uint64_t records);

  // Blanks the progress line, if one was shown, and shows no more.
  void Finish();

 private:
  std::ostream& mOut;
  bool mEnabled;
  std::optional<std::uint64_t> mTotal;
  Clock mClock;
  std::chrono::steady_clock::time_point mStart;
  std::chrono::steady_clock::time_point mNextShow;  // No line before this.
  std::size_t mShownLength = 0;                     // Of the line on screen; 0 for none.
};

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_PROGRESS_H_
