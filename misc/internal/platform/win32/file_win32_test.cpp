// The file streams over the Win32 file layer: a read-only file, a pipe as
// standard input and output, and through the table of file_calls_win32.h a
// full disk, a write that takes nothing and a failing close.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "misc/internal/platform/file.h"
#include "misc/internal/platform/win32/file_calls_win32.h"
#include "tests/support/expect_throw.h"
#include "tests/support/temp_folder.h"

namespace misc::platform {
namespace {

using test::CatchThrown;
using test::TempFolder;

void WriteBytes(oxFileOutputStream& out, const std::string& text) {
  std::uint64_t count = text.size();
  out.Write(text.data(), count);
}

// Wine run as root lets the root of the host write a read-only file; there
// the case is left to the POSIX tests, and the file in use below stands in.
TEST(FileWin32, ReadOnlyFileIsRefusedForWriting) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "read-only.bin";
  TempFolder::Put(path, {1, 2});
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets the user write a read-only file";
  }
  for (const auto mode : {oxFileOutputStream::Mode::kReplace, oxFileOutputStream::Mode::kAppend}) {
    auto error = CatchThrown<oxFileException>([&] { oxFileOutputStream out(path.native(), mode); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(error->GetErrorMessage().GetWideString(), L"Cannot open '" + path.wstring() +
                                                            L"' for writing: " +
                                                            FileErrorText(ERROR_ACCESS_DENIED));
  }
  oxFileInputStream in(path.native());  // Reading it is allowed.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(TempFolder::Get(path), (std::vector<std::uint8_t>{1, 2}));
}

// A file that another handle holds without sharing it is refused, with the
// system's reason, and left as it was.
TEST(FileWin32, FileInUseIsRefused) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "in-use.bin";
  TempFolder::Put(path, {1, 2});
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto error = CatchThrown<oxFileException>([&] { oxFileOutputStream out(path.native()); });
  auto reading = CatchThrown<oxFileException>([&] { oxFileInputStream in(path.native()); });
  CloseHandle(holder);
  ASSERT_TRUE(error);
  ASSERT_TRUE(reading);
  EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(error->GetReason().GetWideString(), FileErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(TempFolder::Get(path), (std::vector<std::uint8_t>{1, 2}));
}

// A pipe as the standard streams: bytes go through, a pipe has no size and
// no position, its end is the writer's going, and the stream leaves the
// process's handle open.
TEST(FileWin32, PipesAsStandardStreams) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, readEnd);
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  {
    oxFileOutputStream out = oxFileOutputStream::StandardOutput();
    WriteBytes(out, "through");
    auto error = CatchThrown<oxFileException>([&] { out.SetPosition(1); });
    out.Close();
    ASSERT_TRUE(error);
  }
  CloseHandle(writeEnd);
  {
    oxFileInputStream in = oxFileInputStream::StandardInput();
    EXPECT_EQ(in.GetFileSize(), std::nullopt);
    char got[16] = {};
    std::uint64_t count = sizeof got;
    in.Read(got, count);
    EXPECT_EQ(std::string(got, count), "through");
    in.Close();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  auto none = CatchThrown<oxFileException>([] { oxFileOutputStream::StandardOutput(); });
  SetStdHandle(STD_INPUT_HANDLE, savedIn);
  SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
  EXPECT_TRUE(CloseHandle(readEnd));  // Still open: the stream did not close it.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetSystemError(), static_cast<std::int32_t>(ERROR_INVALID_HANDLE));
}

// Under Wine the host's full device is reached through its drive Z:; there
// the disk is full for real, and the bytes that waited in the buffer are
// refused at Close. Windows has no such device: the case below stands in.
TEST(FileWin32, RealFullDeviceUnderWine) {
  const HANDLE probe = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device on this system";
  CloseHandle(probe);
  oxFileOutputStream out(L"Z:\\dev\\full", oxFileOutputStream::Mode::kAppend);
  WriteBytes(out, "record");
  auto error = CatchThrown<oxFileException>([&] { out.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_DISK_FULL));
  EXPECT_EQ(error->GetErrorMessage().GetWideString(),
            L"Cannot write 'Z:\\dev\\full': " + FileErrorText(ERROR_DISK_FULL));
}

// A full disk: the buffered bytes are refused at Close, not lost; a write
// that takes nothing counts as one too.
TEST(FileWin32, FullDiskIsReportedNotLost) {
  const TempFolder folder;
  for (const bool takesNothing : {false, true}) {
    SCOPED_TRACE(takesNothing);
    const ScopedFileCall write(
        &FileCalls::writeFile,
        takesNothing ? +[](HANDLE, LPCVOID, DWORD, LPDWORD put, LPOVERLAPPED) -> BOOL {
          *put = 0;
          return TRUE;
        }
                     : +[](HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) -> BOOL {
                         SetLastError(ERROR_DISK_FULL);
                         return FALSE;
                       });
    oxFileOutputStream out((folder / "full.bin").native());
    WriteBytes(out, "record");
    auto error = CatchThrown<oxFileException>([&] { out.Close(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_DISK_FULL));
  }
}

TEST(FileWin32, FailingCloseIsReported) {
  const TempFolder folder;
  const ScopedFileCall close(&FileCalls::closeHandle, [](HANDLE handle) -> BOOL {
    ::CloseHandle(handle);
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE;
  });
  oxFileOutputStream out((folder / "closed.bin").native());
  WriteBytes(out, "data");
  auto error = CatchThrown<oxFileException>([&] { out.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_NETNAME_DELETED));
  EXPECT_EQ(std::filesystem::file_size(folder / "closed.bin"), 4U);
}

// Failures of the status and of reading reach the caller with the system's code.
TEST(FileWin32, FailingReadAndStatus) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "status.bin";
  TempFolder::Put(path, {1, 2, 3});
  oxFileInputStream in(path.native());
  {
    const ScopedFileCall type(&FileCalls::getFileType, [](HANDLE) -> DWORD {
      SetLastError(ERROR_INVALID_HANDLE);
      return FILE_TYPE_UNKNOWN;
    });
    auto error = CatchThrown<oxFileException>([&] { static_cast<void>(in.GetFileSize()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_INVALID_HANDLE));
  }
  {
    const ScopedFileCall size(&FileCalls::getFileSize, [](HANDLE, PLARGE_INTEGER) -> BOOL {
      SetLastError(ERROR_IO_DEVICE);
      return FALSE;
    });
    auto error = CatchThrown<oxFileException>([&] { static_cast<void>(in.GetFileSize()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_IO_DEVICE));
  }
  const ScopedFileCall read(&FileCalls::readFile,
                            [](HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) -> BOOL {
                              SetLastError(ERROR_IO_DEVICE);
                              return FALSE;
                            });
  std::uint8_t byte = 0;
  std::uint64_t count = 1;
  auto error = CatchThrown<oxFileException>([&] { in.Read(&byte, count); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), static_cast<std::int32_t>(ERROR_IO_DEVICE));
}

TEST(FileWin32, OverlongNamesAndPositionsAreRefused) {
  EXPECT_TRUE(
      CatchThrown<oxFileException>([] { oxFileInputStream in(std::wstring(40000, L'a')); }));
  EXPECT_TRUE(CatchThrown<oxFileException>([] { oxFileInputStream in(std::string(110000, 'a')); }));
  const TempFolder folder;
  oxFileOutputStream out((folder / "far.bin").native());
  auto error = CatchThrown<oxFileException>([&] { out.SetPosition(~std::uint64_t{0}); });
  ASSERT_TRUE(error);
  EXPECT_EQ(out.GetPosition(), 0U);
}

TEST(FileWin32, ErrorTextsAreTheSystems) {
  const std::wstring text = FileErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), L'\n');
  EXPECT_EQ(FileErrorText(0x2345678), L"system error " + std::to_wstring(0x2345678));
}

}  // namespace
}  // namespace misc::platform
