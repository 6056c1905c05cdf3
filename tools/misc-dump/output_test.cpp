#include "tools/misc-dump/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace misc::dump {
namespace {

class RecordingSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { writes.emplace_back(bytes); }
  void Flush() override { ++flushes; }

  std::vector<std::string> writes;
  int flushes = 0;
};

// The sink sees whole blocks (or more) until the final flush, and every
// character once, in order: short appends and reserved room alike, a piece
// longer than a block among them.
TEST(Output, PassesTheTextOnInBlocks) {
  RecordingSink sink;
  Output output(sink);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    if (i % 2 == 0) {
      output.Append(line);
    } else {
      char* to = output.Reserve(line.size() + 40);  // More room than used.
      for (const char c : line) *to++ = c;
      output.Advance(to);
    }
    expected += line;
    if (i == 2500) {
      const std::string wide(3 * Output::kBlockSize, 'w');
      output.Append(wide);
      expected += wide;
    }
    output.Commit();
  }
  ASSERT_FALSE(sink.writes.empty());
  for (const std::string& block : sink.writes) EXPECT_GE(block.size(), Output::kBlockSize);
  EXPECT_EQ(sink.flushes, 0);
  output.Flush();
  EXPECT_EQ(sink.flushes, 1);
  std::string written;
  for (const std::string& block : sink.writes) written += block;
  EXPECT_EQ(written, expected);
}

// A failed write reaches the caller as OutputError with the reason.
TEST(Output, FailedWriteThrowsTheReason) {
  class FullSink : public OutputSink {
   public:
    void Write(std::string_view) override { throw OutputError{"No space left on device"}; }
    void Flush() override {}
  };
  FullSink sink;
  Output output(sink);
  output.Append("x");
  try {
    output.Flush();
    ADD_FAILURE() << "no error";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.reason, "No space left on device");
  }
}

}  // namespace
}  // namespace misc::dump
