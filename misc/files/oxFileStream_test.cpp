// The file streams on the platform they are built for (Linux, and Windows
// under Wine): what goes in comes out whatever the buffer and the pieces,
// names outside Latin script in both forms, positions beyond 4 GiB, the
// failures named with the file and the system's reason, closed streams,
// moves, and counts that lie in the buffer read or written. The system's
// own failures (a full disk, a failing close) are made in the platform's
// tests (misc/internal/platform/*/file_*_test.cpp).

#include "misc/files/oxFileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/oxMemoryException.h"
#include "tests/support/expect_throw.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/temp_folder.h"

namespace misc {
namespace {

using test::CatchThrown;
using test::TempFolder;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Writes `bytes` through `out` in pieces of the sizes of `pieces`, taken in
// turn (the last repeated).
void WriteInPieces(oxFileOutputStream& out, const std::vector<std::uint8_t>& bytes,
                   const std::vector<std::size_t>& pieces) {
  const std::uint64_t start = out.GetPosition();
  std::size_t done = 0;
  for (std::size_t turn = 0; done < bytes.size(); ++turn) {
    const std::size_t piece =
        std::min(pieces[std::min(turn, pieces.size() - 1)], bytes.size() - done);
    std::uint64_t count = piece;
    out.Write(bytes.data() + done, count);
    ASSERT_EQ(count, piece);
    done += piece;
    ASSERT_EQ(out.GetPosition(), start + done);
  }
}

std::vector<std::uint8_t> ReadInPieces(oxFileInputStream& in, std::size_t piece) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(piece);
  for (;;) {
    std::uint64_t count = piece;
    in.Read(chunk.data(), count);
    if (count == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(in.GetPosition(), bytes.size());
  }
  return bytes;
}

// Every combination of buffer and pieces crosses the buffer's edge in every
// way: pieces smaller than it, equal to it, larger, a buffer of 0 (every call
// to the system) and one of 1.
TEST(oxFileStream, BytesComeBackWhateverTheBufferAndThePieces) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "pieces.bin";
  const std::vector<std::uint8_t> bytes = Pattern(100'003);
  struct Case {
    std::size_t buffer;
    std::vector<std::size_t> writes;
    std::size_t reads;
  };
  const Case cases[] = {
      {oxFileOutputStream::kDefaultBufferSize, {1, 2, 3, 8, 4096, 70'000}, 7},
      {4096, {4095, 1, 4096, 4097, 1, 8191}, 4096},
      {4096, {100'003}, 100'003},
      {0, {1, 5, 3000}, 3},
      {1, {1, 2}, 2},
      {7, {3, 3, 3}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("buffer " + std::to_string(c.buffer) + ", reads of " + std::to_string(c.reads));
    {
      oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, c.buffer);
      WriteInPieces(out, bytes, c.writes);
      out.Close();
    }
    EXPECT_EQ(TempFolder::Get(path), bytes);
    oxFileInputStream in(path.native(), c.buffer);
    EXPECT_EQ(in.GetFileSize(), bytes.size());
    EXPECT_EQ(ReadInPieces(in, c.reads), bytes);
    EXPECT_EQ(in.GetPosition(), bytes.size());
  }
}

// Near the end the count says what was left, down to 0, and a request of 0
// bytes moves nothing, through both forms of Read.
TEST(oxFileStream, ReadReportsTheEndThroughItsCount) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "short.bin";
  TempFolder::Put(path, {1, 2, 3, 4, 5});
  oxFileInputStream in(path.native(), 4);
  std::uint8_t buffer[16] = {};
  std::uint64_t count = 0;
  in.Read(buffer, count);
  EXPECT_EQ(count, 0U);
  count = 2;
  in.Read(buffer, count);
  EXPECT_EQ(count, 2U);
  std::int64_t signedCount = 10;
  in.Read(buffer + 2, signedCount);
  EXPECT_EQ(signedCount, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  count = 1;
  in.Read(buffer, count);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(in.GetPosition(), 5U);
}

// Names outside Latin script, in both forms: narrow ones are UTF-8, wide ones
// the platform's wide text, and either finds the file the other made. The
// name shows in messages as given.
TEST(oxFileStream, NonLatinNamesInBothForms) {
  const TempFolder folder;
  // Put together as text: the folder's name is ASCII.
  const std::string narrow = folder.Path().u8string() + "/日本語 café €.bin";
  const std::wstring wide = folder.Path().wstring() + L"/日本語 café €.bin";
  {
    oxFileOutputStream out(wide);
    std::uint64_t count = 3;
    out.Write("abc", count);
    out.Close();
  }
  oxFileInputStream in(narrow);
  std::uint8_t buffer[3] = {};
  std::uint64_t count = 3;
  in.Read(buffer, count);
  EXPECT_EQ(count, 3U);
  EXPECT_EQ(buffer[2], 'c');
  EXPECT_EQ(in.GetName().GetWideString(), wide);

  const std::wstring missing = folder.Path().wstring() + L"/Ωμέγα.bin";
  auto error = CatchThrown<oxFileException>([&] { oxFileInputStream stream(missing); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetFileName().GetWideString(), missing);
  EXPECT_EQ(error->GetErrorMessage().GetWideString(),
            L"Cannot open '" + missing + L"' for reading: " + error->GetReason().GetWideString());
}

// Each refusal of the system names the file, the action and the system's
// reason, with its error number; the message holds them as documented.
TEST(oxFileStream, FailuresNameTheFileAndTheSystemsReason) {
  const TempFolder folder;
  const std::filesystem::path missing = folder / "missing.bin";
  const std::filesystem::path noFolder = folder / "no-folder" / "out.bin";
  struct Case {
    const char* what;
    std::filesystem::path name;
    std::function<void()> open;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {"missing file", missing, [&] { oxFileInputStream in(missing.native()); }, L" for reading"},
      {"folder, read", folder.Path(), [&] { oxFileInputStream in(folder.Path().native()); },
       L" for reading"},
      {"folder, written", folder.Path(), [&] { oxFileOutputStream out(folder.Path().native()); },
       L" for writing"},
      {"missing folder", noFolder, [&] { oxFileOutputStream out(noFolder.native()); },
       L" for writing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto error = CatchThrown<oxFileException>(c.open);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorCode(), 0);
    EXPECT_NE(error->GetSystemError(), 0);
    EXPECT_FALSE(error->GetReason().empty());
    EXPECT_EQ(error->GetFileName().GetWideString(), c.name.wstring());
    EXPECT_EQ(error->GetErrorMessage().GetWideString(), L"Cannot open '" + c.name.wstring() + L"'" +
                                                            c.detail + L": " +
                                                            error->GetReason().GetWideString());
  }
  EXPECT_FALSE(std::filesystem::exists(noFolder));
}

// A zero unit inside a name would cut it short at the system; it is refused.
TEST(oxFileStream, NamesWithAZeroUnitAreRefused) {
  const TempFolder folder;
  const std::string narrow = (folder / "cut").u8string() + std::string(1, '\0') + "tail";
  const std::wstring wide = (folder / "cut").wstring() + std::wstring(1, L'\0') + L"tail";
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { oxFileOutputStream out(narrow); }));
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { oxFileOutputStream out(wide); }));
  EXPECT_FALSE(std::filesystem::exists(folder / "cut"));
}

// Sparse where the file system allows: the output moves 5 GiB out, writes
// there, and the input finds the bytes there and zeros before them; sizes and
// positions keep all 64 bits.
TEST(oxFileStream, PositionsBeyondFourGiB) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "large.bin";
  constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 3;
  const std::vector<std::uint8_t> tail = Pattern(20);
  {
    oxFileOutputStream out(path.native());
    std::uint64_t count = 1;
    out.Write("h", count);
    out.SetPosition(kFar);
    EXPECT_EQ(out.GetPosition(), kFar);
    count = tail.size();
    out.Write(tail.data(), count);
    EXPECT_EQ(out.GetPosition(), kFar + tail.size());
    out.Close();
  }
  EXPECT_EQ(std::filesystem::file_size(path), kFar + tail.size());
  oxFileInputStream in(path.native());
  EXPECT_EQ(in.GetFileSize(), kFar + tail.size());
  in.SetPosition(kFar - 4);
  std::vector<std::uint8_t> got(32, 0xAA);
  std::uint64_t count = got.size();
  in.Read(got.data(), count);
  EXPECT_EQ(count, 24U);
  EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 4),
            std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 4, got.begin() + 24), tail);
  EXPECT_EQ(in.GetPosition(), kFar + tail.size());
  in.SetPosition(0);
  count = 1;
  in.Read(got.data(), count);
  EXPECT_EQ(got[0], 'h');
  in.SetPosition(kFar + 1000);  // Past the end: nothing to read, no failure.
  count = 4;
  in.Read(got.data(), count);
  EXPECT_EQ(count, 0U);
}

// Appending keeps what the file held and starts at its end; replacing empties it.
TEST(oxFileStream, AppendKeepsAndReplaceEmpties) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "log.bin";
  TempFolder::Put(path, {1, 2, 3});
  {
    oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kAppend);
    EXPECT_EQ(out.GetPosition(), 3U);
    std::uint64_t count = 2;
    out.Write("\x04\x05", count);
    out.Close();
  }
  EXPECT_EQ(TempFolder::Get(path), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  { oxFileOutputStream out(path.native()); }
  EXPECT_EQ(std::filesystem::file_size(path), 0U);
  const std::filesystem::path fresh = folder / "fresh.bin";
  { oxFileOutputStream out(fresh.native(), oxFileOutputStream::Mode::kAppend); }
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

// The destructor passes the buffered bytes on and closes the file.
TEST(oxFileStream, DestructorKeepsTheBufferedBytes) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "kept.bin";
  const std::vector<std::uint8_t> bytes = Pattern(1000);
  {
    oxFileOutputStream out(path.native());
    WriteInPieces(out, bytes, {10});
    // Nothing has reached the file yet: the bytes are all in the buffer.
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
    out.Flush();
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    WriteInPieces(out, bytes, {999, 1});
  }
  std::vector<std::uint8_t> twice = bytes;
  twice.insert(twice.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(TempFolder::Get(path), twice);
}

// A closed stream refuses everything but Close, with its own reason and no
// system error; closing again does nothing.
TEST(oxFileStream, ClosedStreamsRefuse) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "closed.bin";
  oxFileOutputStream out(path.native());
  out.Close();
  EXPECT_FALSE(out.IsOpen());
  out.Close();
  TempFolder::Put(path, {7, 8});
  oxFileInputStream in(path.native());
  in.Close();
  EXPECT_FALSE(in.IsOpen());
  in.Close();
  std::uint8_t byte = 0;
  const struct {
    const char* what;
    std::function<void()> call;
    std::wstring message;
  } cases[] = {
      {"Write",
       [&] {
         std::uint64_t n = 1;
         out.Write(&byte, n);
       },
       L"Cannot write '"},
      {"Write 0",
       [&] {
         std::uint64_t n = 0;
         out.Write(&byte, n);
       },
       L"Cannot write '"},
      {"Flush", [&] { out.Flush(); }, L"Cannot write '"},
      {"SetPosition out", [&] { out.SetPosition(0); }, L"Cannot write '"},
      {"Read",
       [&] {
         std::uint64_t n = 1;
         in.Read(&byte, n);
       },
       L"Cannot read '"},
      {"Read 0",
       [&] {
         std::uint64_t n = 0;
         in.Read(&byte, n);
       },
       L"Cannot read '"},
      {"SetPosition in", [&] { in.SetPosition(1); }, L"Cannot set the position of '"},
      {"GetFileSize", [&] { static_cast<void>(in.GetFileSize()); }, L"Cannot read the size of '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto error = CatchThrown<oxFileException>(c.call);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), 0);
    EXPECT_EQ(error->GetReason().GetWideString(), L"the stream is closed");
    EXPECT_EQ(error->GetErrorMessage().GetWideString().rfind(c.message + path.wstring() + L"'", 0),
              0U)
        << error->GetErrorReport().ToUtf8();
  }
}

// Moving hands the file, the buffered bytes and the position over and leaves
// the source closed; a stream moved onto itself is unchanged.
TEST(oxFileStream, MovesHandTheFileOver) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "moved.bin";
  const std::filesystem::path other = folder / "other.bin";
  oxFileOutputStream out(path.native());
  std::uint64_t count = 2;
  out.Write("ab", count);
  oxFileOutputStream& alias = out;
  out = std::move(alias);
  EXPECT_TRUE(out.IsOpen());
  EXPECT_EQ(out.GetPosition(), 2U);
  oxFileOutputStream moved(std::move(out));
  EXPECT_FALSE(out.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is tested.
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { out.Flush(); }));
  count = 1;
  moved.Write("c", count);
  oxFileOutputStream target(other.native());
  count = 1;
  target.Write("z", count);
  target = std::move(moved);  // Closes other.bin, keeping its byte, and takes moved.bin.
  EXPECT_EQ(TempFolder::Get(other), std::vector<std::uint8_t>{'z'});
  count = 1;
  target.Write("d", count);
  target.Close();
  EXPECT_EQ(TempFolder::Get(path), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));

  oxFileInputStream in(path.native(), 2);
  std::uint8_t byte = 0;
  count = 1;
  in.Read(&byte, count);
  oxFileInputStream& inAlias = in;
  in = std::move(inAlias);
  oxFileInputStream next(std::move(in));
  EXPECT_FALSE(in.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is tested.
  oxFileInputStream last(other.native());
  last = std::move(next);
  EXPECT_EQ(last.GetPosition(), 1U);
  std::uint8_t rest[3] = {};
  count = 3;
  last.Read(rest, count);
  EXPECT_EQ(count, 3U);
  EXPECT_EQ(rest[0], 'b');
  EXPECT_EQ(rest[2], 'd');
}

// The caller's own storage: a count that lies in the bytes written is read
// before them; one that lies in the buffer read into is set after the copy,
// so it holds the number copied, whatever the bytes were.
TEST(oxFileStream, CountsInsideTheirOwnBuffers) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "self.bin";
  for (const std::size_t buffer : {std::size_t{0}, std::size_t{64}}) {
    SCOPED_TRACE(buffer);
    {
      oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, buffer);
      std::uint64_t count = sizeof count;
      out.Write(&count, count);
      EXPECT_EQ(count, sizeof count);
      std::uint64_t ones = ~std::uint64_t{0};
      std::uint64_t size = sizeof ones;
      out.Write(&ones, size);
      out.Close();
    }
    oxFileInputStream in(path.native(), buffer);
    std::uint64_t count = sizeof count;
    in.Read(&count, count);
    EXPECT_EQ(count, sizeof count);
    count = sizeof count;
    in.Read(&count, count);  // The bytes are all ones; the count must say 8.
    EXPECT_EQ(count, sizeof count);
    EXPECT_EQ(in.GetPosition(), 16U);
  }
}

// The buffer is taken before the file is touched: whichever allocation
// fails, nothing leaks and no file is created, and the buffer's own failure
// is an oxMemoryException with its size.
TEST(oxFileStream, FailedAllocationsTouchNoFile) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "never.bin";
  const std::filesystem::path input = folder / "input.bin";
  TempFolder::Put(input, {1});
  for (const bool output : {true, false}) {
    SCOPED_TRACE(output ? "output" : "input");
    std::uint64_t bufferFailure = 0;
    test::ForEachAllocationFailure([&](int) {
      try {
        if (output) {
          oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, 4096);
        } else {
          oxFileInputStream in(input.native(), 512);
        }
      } catch (const oxMemoryException& e) {
        bufferFailure = e.GetSize();
        EXPECT_FALSE(std::filesystem::exists(path));
      } catch (const std::bad_alloc&) {
        EXPECT_FALSE(std::filesystem::exists(path));
      }
    });
    EXPECT_EQ(bufferFailure, output ? 4096U : 512U);
    std::filesystem::remove(path);
  }
}

// As the header shows them used: records written by the writer through the
// output stream read back by the reader through the input stream, and the
// reader's end of data reported when the file runs out.
TEST(oxFileStream, WriterAndReaderThroughAFile) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "records.bin";
  {
    oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, 16);
    oxBasicTypesWriter writer(&out, false, true, true);
    for (std::uint32_t i = 0; i < 1000; ++i) {
      writer.Write(i * 2654435761U);
      writer.Write(std::wstring(i % 7, L'é'));
    }
    out.Close();
  }
  oxFileInputStream in(path.native(), 16);
  oxCompilerBIBasicTypes reader(&in, false, true, true);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    std::uint32_t value = 0;
    std::wstring text;
    reader.Read(value);
    reader.Read(text);
    ASSERT_EQ(value, i * 2654435761U);
    ASSERT_EQ(text, std::wstring(i % 7, L'é'));
  }
  std::uint32_t beyond = 0;
  EXPECT_TRUE(CatchThrown<oxException>([&] { reader.Read(beyond); }, false));
}

// The exception's copies keep its most-derived type and its parts.
TEST(oxFileException, CopiesKeepTheFileAndTheReason) {
  const oxFileException error(L"Cannot write", L"a.bin", L"", 28, L"No space left on device");
  EXPECT_EQ(error.GetErrorMessage().GetWideString(),
            L"Cannot write 'a.bin': No space left on device");
  auto thrown = CatchThrown<oxFileException>([&] { error.Throw(); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetSystemError(), 28);
  const oxSharedPtr<oxException> clone = error.Clone();
  const auto* copy = dynamic_cast<const oxFileException*>(clone.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFileName().GetWideString(), L"a.bin");
  EXPECT_EQ(copy->GetReason().GetWideString(), L"No space left on device");
}

// The message is one line that any print shows whole; the name itself is kept.
TEST(oxFileException, MessagesShowControlUnitsAndNoEmptyName) {
  const std::wstring name(L"a\0b\nc\x7F\x1F\u00E9.bin", 12);
  const oxFileException odd(L"Cannot open", oxString(std::wstring_view(name)), L" for reading", 22,
                            L"Invalid argument");
  EXPECT_EQ(odd.GetErrorMessage().GetWideString(),
            L"Cannot open 'a\\x00b\\x0Ac\\x7F\\x1F\u00E9.bin' for reading: Invalid argument");
  EXPECT_EQ(odd.GetFileName().GetWideString(), name);

  const oxFileException unnamed(L"Cannot write", L"", L"", 0, L"the stream is closed");
  EXPECT_EQ(unnamed.GetErrorMessage().GetWideString(), L"Cannot write: the stream is closed");

  oxFileOutputStream from(oxFileOutputStream::StandardOutput());
  oxFileOutputStream to(std::move(from));
  std::uint64_t count = 1;
  auto error = CatchThrown<oxFileException>([&] {
    from.Write("x", count);  // NOLINT(bugprone-use-after-move): the moved-from stream is tested.
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage().GetWideString(), L"Cannot write: the stream is closed");
}

}  // namespace
}  // namespace misc
