#include "misc/streams/oxBinStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "misc/streams/oxMemoryIOStream.h"
#include "misc/sync/oxSharedPtr.h"

namespace misc {
namespace {

// A stream of the caller's own that keeps no bytes in memory and counts its
// destructions; it shows the defaults of the interfaces.
class CountingSink : public oxBinIOStream {
 public:
  explicit CountingSink(std::atomic<int>& destroyed) : mDestroyed(&destroyed) {}
  ~CountingSink() override { ++*mDestroyed; }
  void Read(void* /*buffer*/, std::uint64_t& count) override { count = 0; }
  using oxBinInputStream::Read;
  void Write(const void* /*buffer*/, std::uint64_t& count) override { mWritten += count; }
  std::uint64_t mWritten = 0;

 private:
  std::atomic<int>* mDestroyed;
};

// One memory stream holding "abcdef", reached through each interface.
struct ThreeViews {
  ThreeViews() {
    std::uint64_t count = 6;
    stream.Write("abcdef", count);
    stream.SetPosition(0);
  }
  oxMemoryIOStream stream{8};
  oxBinStream& base = stream;
  oxBinInputStream& input = stream;
  oxBinOutputStream& output = stream;
};

TEST(oxBinStream, DefaultsKeepNoBytes) {
  std::atomic<int> destroyed{0};
  CountingSink sink(destroyed);
  const oxBinStream& base = sink;
  EXPECT_EQ(base.GetBuffer(), nullptr);
  EXPECT_EQ(base.GetSize(), 0u);
  std::uint64_t count = 3;
  sink.Write("xyz", count);
  sink.Flush();  // Does nothing.
  EXPECT_EQ(sink.mWritten, 3u);
  EXPECT_EQ(count, 3u);
}

TEST(oxBinStream, EveryInterfaceSeesOneStream) {
  ThreeViews views;
  EXPECT_EQ(views.base.GetSize(), 6u);
  EXPECT_EQ(views.input.GetSize(), 6u);
  EXPECT_EQ(views.output.GetSize(), 6u);
  EXPECT_EQ(views.base.GetBuffer(), views.stream.GetBuffer());
  EXPECT_EQ(views.input.GetBuffer(), views.output.GetBuffer());

  char got[4] = {};
  std::uint64_t count = 2;
  views.input.Read(got, count);  // Input and output share the position.
  EXPECT_EQ(count, 2u);
  count = 2;
  views.output.Write("XY", count);
  views.output.Flush();
  EXPECT_EQ(std::memcmp(views.base.GetBuffer(), "abXYef", 6), 0);
}

TEST(oxBinStream, SignedReadForwardsTheCount) {
  ThreeViews views;
  views.stream.SetPosition(3);
  char got[10] = {};
  std::int64_t count = 10;
  views.input.Read(got, count);  // Asks for 10 with 3 left.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(got, "def", 3), 0);
  count = 0;
  views.input.Read(got, count);
  EXPECT_EQ(count, 0);
  count = 4;
  views.input.Read(got, count);  // At the end: nothing, no error.
  EXPECT_EQ(count, 0);
}

TEST(oxBinStream, DeletingThroughAnyInterfaceDestroysTheWhole) {
  std::atomic<int> destroyed{0};
  delete static_cast<oxBinStream*>(new CountingSink(destroyed));
  delete static_cast<oxBinInputStream*>(new CountingSink(destroyed));
  delete static_cast<oxBinOutputStream*>(new CountingSink(destroyed));
  EXPECT_EQ(destroyed, 3);

  // A memory stream through each interface: its owned block goes with it
  // (the leak checkers of the sanitizer builds watch this).
  for (int i = 0; i < 3; ++i) {
    auto* stream = new oxMemoryIOStream(64);
    std::uint64_t count = 5;
    stream->Write("bytes", count);
    if (i == 0) delete static_cast<oxBinStream*>(stream);
    if (i == 1) delete static_cast<oxBinInputStream*>(stream);
    if (i == 2) delete static_cast<oxBinOutputStream*>(stream);
  }
}

TEST(oxBinStream, SharedPointerOfAnInterfaceOwnsTheStream) {
  std::atomic<int> destroyed{0};
  {
    oxSharedPtr<CountingSink> sink(new CountingSink(destroyed));
    oxSharedPtr<oxBinInputStream> input(sink);
    oxSharedPtr<oxBinOutputStream> output(sink);
    oxSharedPtr<oxBinStream> base(input);
    EXPECT_EQ(base.GetCount(), 4u);
    sink = oxSharedPtr<CountingSink>();
    input = oxSharedPtr<oxBinInputStream>();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);

  oxSharedPtr<oxMemoryIOStream> memory(new oxMemoryIOStream(16));
  oxSharedPtr<oxBinInputStream> input(memory);
  memory = oxSharedPtr<oxMemoryIOStream>();
  EXPECT_EQ(input.GetCount(), 1u);
  std::uint64_t count = 4;
  char got[4];
  input->Read(got, count);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace misc
