#include "tools/misc-dump/file_input.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tools/misc-dump/temp_dir_test.h"

namespace misc::dump {
namespace {

// A file in a fresh temporary folder, removed with the folder.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : mDir("misc_dump_file_input"), mPath(mDir.Write("data.bin", bytes)) {}
  const std::string& Path() const { return mPath; }
  std::string Dir() const { return mDir.Path(); }

 private:
  test::TempDir mDir;
  std::string mPath;
};

TEST(FileInput, ReadsEveryByteOnceAcrossChunkBoundaries) {
  std::vector<std::uint8_t> bytes(3 * FileInput::kChunkSize + 17);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  TempFile file(bytes);
  FileInput input(file.Path());
  ASSERT_TRUE(input.Size().has_value());
  EXPECT_EQ(*input.Size(), bytes.size());
  EXPECT_EQ(input.BytesLeft(), std::optional<std::uint64_t>{bytes.size()});

  std::vector<std::uint8_t> got;
  std::vector<std::uint8_t> buffer(FileInput::kChunkSize + 3);
  // Counts of 0 up to more than a chunk, so reads start and end on both
  // sides of every chunk boundary, and every count up to 8 is copied from
  // within a chunk too.
  const std::uint64_t counts[] = {1,    3, 8, 1000, 0, 2, 4, 5, 6, 7, FileInput::kChunkSize + 3,
                                  65521};
  std::size_t next = 0;
  while (!input.AtEnd()) {
    std::uint64_t count = counts[next++ % std::size(counts)];
    const std::uint64_t asked = count;
    input.Read(buffer.data(), count);
    ASSERT_LE(count, asked);
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(input.Offset(), got.size());
    EXPECT_EQ(input.BytesLeft(), std::optional<std::uint64_t>{bytes.size() - got.size()});
  }
  EXPECT_EQ(got, bytes);
  std::uint64_t count = 4;
  input.Read(buffer.data(), count);
  EXPECT_EQ(count, 0U) << "the end reads as a short count, not an error";
  EXPECT_EQ(input.Offset(), bytes.size());
}

TEST(FileInput, EmptyFileIsAtItsEnd) {
  TempFile file({});
  FileInput input(file.Path());
  EXPECT_TRUE(input.AtEnd());
  EXPECT_EQ(input.Offset(), 0U);
  EXPECT_EQ(input.Size(), std::optional<std::uint64_t>{0});
}

TEST(FileInput, MissingOrUnreadableFilesGiveTheSystemsReason) {
  TempFile file({1});
  const std::string missing = file.Dir() + "/no-such-file.bin";
  try {
    FileInput input(missing);
    ADD_FAILURE() << "opened a missing file";
  } catch (const FileError& e) {
    const std::string prefix = "cannot open '" + missing + "': ";
    EXPECT_EQ(e.message.substr(0, prefix.size()), prefix);
    EXPECT_GT(e.message.size(), prefix.size()) << "a reason follows";
  }
  // A folder cannot be read as a file: some systems refuse to open it, others
  // to read it; either way the error carries the system's reason.
  try {
    FileInput input(file.Dir());
    input.AtEnd();
    ADD_FAILURE() << "read a folder";
  } catch (const FileError& e) {
    const bool named = e.message.rfind("cannot open '" + file.Dir() + "': ", 0) == 0 ||
                       e.message.rfind("cannot read '" + file.Dir() + "': ", 0) == 0;
    EXPECT_TRUE(named) << e.message;
  }
}

// An open stream (standard input) is read from where it stands, and its
// bytes left count from there; the stream stays open, as it is not owned.
TEST(FileInput, OpenStreamIsReadFromItsPositionAndNotClosed) {
  TempFile file({1, 2, 3, 4, 5, 6});
  oxFileInputStream stream(file.Path());
  std::uint8_t first = 0;
  std::uint64_t one = 1;
  stream.Read(&first, one);
  ASSERT_EQ(first, 1);
  {
    FileInput input(&stream, "standard input");
    std::uint8_t got[8] = {};
    std::uint64_t count = 2;
    input.Read(got, count);
    ASSERT_EQ(count, 2U);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 3);
    // Counted from the stream's position, the byte read before the input
    // was made excluded.
    EXPECT_EQ(input.BytesLeft(), std::optional<std::uint64_t>{3});
  }
  EXPECT_TRUE(stream.IsOpen()) << "still open after the input went";
}

// A read that fails after the file was opened names it with the system's
// reason, as an open that fails does.
TEST(FileInput, ClosedStreamGivesAReadError) {
  TempFile file({1, 2});
  oxFileInputStream stream(file.Path());
  FileInput input(&stream, "standard input");
  stream.Close();
  try {
    input.AtEnd();
    ADD_FAILURE() << "read a closed stream";
  } catch (const FileError& e) {
    EXPECT_EQ(e.message, "cannot read 'standard input': the stream is closed");
  }
}

}  // namespace
}  // namespace misc::dump
