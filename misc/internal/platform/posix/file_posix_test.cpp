// The file streams over the POSIX file layer: a real full disk (/dev/full),
// a read-only file opened without the privileges of root, devices and the
// standard streams, and through the table of file_calls_posix.h the
// failures and the partial results that a system gives rarely (an
// interrupted call, a short write, a failing close).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "misc/internal/platform/file.h"
#include "misc/internal/platform/posix/file_calls_posix.h"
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

std::string Text(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = TempFolder::Get(path);
  return std::string(bytes.begin(), bytes.end());
}

// A full disk: bytes that wait in the buffer are refused at Close, not lost;
// a write of a buffer or more is refused at once; after the first refusal
// every operation but Close repeats it, and Close does too. The destructor
// of a stream that could not pass its bytes on does not throw.
TEST(FilePosix, FullDiskIsReportedNotLost) {
  {
    oxFileOutputStream out("/dev/full");
    WriteBytes(out, "record");  // Buffered: accepted.
    auto error = CatchThrown<oxFileException>([&] { out.Close(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), ENOSPC);
    EXPECT_EQ(error->GetErrorMessage().GetWideString(),
              L"Cannot write '/dev/full': No space left on device");
    EXPECT_FALSE(out.IsOpen());
  }
  {
    oxFileOutputStream out("/dev/full", oxFileOutputStream::Mode::kReplace, 16);
    auto error = CatchThrown<oxFileException>([&] { WriteBytes(out, std::string(16, 'x')); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), ENOSPC);
    for (const auto& again :
         std::vector<std::function<void()>>{[&] { WriteBytes(out, "y"); }, [&] { out.Flush(); },
                                            [&] { out.SetPosition(0); }, [&] { out.Close(); }}) {
      auto repeated = CatchThrown<oxFileException>(again);
      ASSERT_TRUE(repeated);
      EXPECT_EQ(repeated->GetSystemError(), ENOSPC);
    }
    out.Close();  // Closed now: nothing more to report.
  }
  {
    oxFileOutputStream out("/dev/full");
    WriteBytes(out, "lost at the destructor, which cannot throw");
  }
  {
    oxFileOutputStream out("/dev/full");
    auto error = CatchThrown<oxFileException>([&] {
      WriteBytes(out, "z");
      out.Flush();
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), ENOSPC);
  }
}

// Runs `body` on a thread of its own without the capabilities that let root
// open any file (capabilities are per thread on Linux), so that a read-only
// file is read-only for it whoever runs the tests.
template <typename Body>
void WithoutPrivileges(Body body) {
  std::thread thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[0].effective = data[1].effective = 0;
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    body();
  });
  thread.join();
}

TEST(FilePosix, ReadOnlyFileIsRefusedForWriting) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "read-only.bin";
  TempFolder::Put(path, {1, 2});
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  WithoutPrivileges([&] {
    for (const auto mode :
         {oxFileOutputStream::Mode::kReplace, oxFileOutputStream::Mode::kAppend}) {
      auto error =
          CatchThrown<oxFileException>([&] { oxFileOutputStream out(path.native(), mode); });
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetSystemError(), EACCES);
      EXPECT_EQ(error->GetErrorMessage().GetWideString(),
                L"Cannot open '" + path.wstring() + L"' for writing: Permission denied");
    }
    oxFileInputStream in(path.native());  // Reading it is allowed.
  });
  EXPECT_EQ(TempFolder::Get(path), (std::vector<std::uint8_t>{1, 2}));
}

// A device has no size and no end: appending to it writes from where it is,
// its size is none, and a pipe's position cannot be set.
TEST(FilePosix, DevicesAndPipes) {
  oxFileOutputStream out("/dev/null", oxFileOutputStream::Mode::kAppend);
  EXPECT_EQ(out.GetPosition(), 0U);
  WriteBytes(out, "gone");
  out.Close();
  oxFileInputStream null("/dev/null");
  EXPECT_EQ(null.GetFileSize(), std::nullopt);

  int ends[2] = {};
  ASSERT_EQ(pipe(ends), 0);
  const std::string readEnd = "/proc/self/fd/" + std::to_string(ends[0]);
  oxFileInputStream in(readEnd);
  close(ends[0]);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  close(ends[1]);
  auto error = CatchThrown<oxFileException>([&] { in.SetPosition(1); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), ESPIPE);
  EXPECT_EQ(error->GetErrorMessage().GetWideString(),
            L"Cannot set the position of '" + oxString::FromUtf8(readEnd).GetWideString() +
                L"' to 1: Illegal seek");
  char got[8] = {};
  std::uint64_t count = sizeof got;
  in.Read(got, count);
  EXPECT_EQ(count, 3U);
}

// A position beyond the largest offset is the system's to refuse.
TEST(FilePosix, PositionsBeyondTheLargestOffsetAreRefused) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "far.bin";
  oxFileOutputStream out(path.native());
  WriteBytes(out, "kept");
  auto error = CatchThrown<oxFileException>([&] { out.SetPosition(~std::uint64_t{0}); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), EINVAL);
  EXPECT_EQ(out.GetPosition(), 4U);
  out.Close();
  EXPECT_EQ(Text(path), "kept");
}

// The standard streams are reached through descriptors 0 and 1, named as
// such, and left open when the stream closes; a process without one is told.
TEST(FilePosix, StandardStreams) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "standard.bin";
  TempFolder::Put(path, {'i', 'n'});
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  const int file = open(path.c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(file, 0);
  ASSERT_GE(dup2(file, STDIN_FILENO), 0);
  ASSERT_GE(dup2(file, STDOUT_FILENO), 0);
  close(file);
  char first = 0;
  ASSERT_EQ(read(STDIN_FILENO, &first, 1), 1);  // The process has read 1 byte already.
  {
    oxFileInputStream in = oxFileInputStream::StandardInput();
    EXPECT_EQ(in.GetName().GetWideString(), L"standard input");
    EXPECT_EQ(in.GetPosition(), 1U);
    char got[4] = {};
    std::uint64_t count = sizeof got;
    in.Read(got, count);
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(got[0], 'n');
    in.Close();
    oxFileOutputStream out = oxFileOutputStream::StandardOutput();
    EXPECT_EQ(out.GetName().GetWideString(), L"standard output");
    EXPECT_EQ(out.GetPosition(), 2U);  // Both are one open file, read to its end.
    WriteBytes(out, "out");
    out.Close();
  }
  EXPECT_GE(fcntl(STDIN_FILENO, F_GETFD), 0);
  EXPECT_GE(fcntl(STDOUT_FILENO, F_GETFD), 0);
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  auto noInput = CatchThrown<oxFileException>([] { oxFileInputStream::StandardInput(); });
  auto noOutput = CatchThrown<oxFileException>([] { oxFileOutputStream::StandardOutput(); });
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  ASSERT_TRUE(noInput);
  ASSERT_TRUE(noOutput);
  EXPECT_EQ(noInput->GetErrorMessage().GetWideString(),
            L"Cannot open 'standard input' for reading: Bad file descriptor");
  EXPECT_EQ(noOutput->GetSystemError(), EBADF);
  EXPECT_EQ(Text(path), "inout");
}

// ---- Through the table of system calls -------------------------------------------

int gCalls = 0;

// Interrupted calls are made again; short writes are finished by further
// calls; the bytes arrive whole and in order.
TEST(FilePosix, InterruptedAndShortCallsAreCompleted) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "retried.bin";
  gCalls = 0;
  {
    const ScopedFileCall open(&FileCalls::open, [](const char* name, int flags, mode_t mode) {
      if (gCalls++ == 0) {
        errno = EINTR;
        return -1;
      }
      return ::open(name, flags, mode);
    });
    const ScopedFileCall write(&FileCalls::write, [](int fd, const void* bytes, std::size_t n) {
      if (gCalls++ % 2 == 0) {
        errno = EINTR;
        return ssize_t{-1};
      }
      return ::write(fd, bytes, n < 3 ? n : 3);  // At most 3 bytes a call.
    });
    oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, 4);
    WriteBytes(out, "0123456789");
    out.Close();
  }
  EXPECT_EQ(Text(path), "0123456789");
  gCalls = 0;
  const ScopedFileCall read(&FileCalls::read, [](int fd, void* bytes, std::size_t n) {
    if (gCalls++ == 0) {
      errno = EINTR;
      return ssize_t{-1};
    }
    return ::read(fd, bytes, n);
  });
  oxFileInputStream in(path.native());
  char got[10] = {};
  std::uint64_t count = sizeof got;
  in.Read(got, count);
  EXPECT_EQ(std::string(got, count), "0123456789");
}

// A disk that fills in the middle of a write: the bytes the system took are
// in the file and counted by the position, the stream is failed from then on.
TEST(FilePosix, DiskFullMidwayKeepsThePositionOfWhatWasTaken) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "midway.bin";
  gCalls = 0;
  const ScopedFileCall write(&FileCalls::write, [](int fd, const void* bytes, std::size_t n) {
    if (gCalls++ == 0) return ::write(fd, bytes, n < 3 ? n : 3);
    errno = ENOSPC;
    return ssize_t{-1};
  });
  oxFileOutputStream out(path.native(), oxFileOutputStream::Mode::kReplace, 16);
  WriteBytes(out, "0123456789");
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { out.Flush(); }));
  EXPECT_EQ(out.GetPosition(), 3U);
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { WriteBytes(out, "x"); }));
  EXPECT_EQ(out.GetPosition(), 3U);
  EXPECT_TRUE(CatchThrown<oxFileException>([&] { out.Close(); }));
  EXPECT_EQ(Text(path), "012");
}

// A write that takes nothing and reports nothing counts as a full disk.
TEST(FilePosix, WriteThatTakesNothingIsAFullDisk) {
  const TempFolder folder;
  const ScopedFileCall write(&FileCalls::write,
                             [](int, const void*, std::size_t) { return ssize_t{0}; });
  oxFileOutputStream out((folder / "none.bin").native());
  WriteBytes(out, "x");
  auto error = CatchThrown<oxFileException>([&] { out.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), ENOSPC);
}

// A failing close (a network file system that reports a lost write only
// then) reaches the caller of Close, after the bytes were passed on; the
// destructor swallows it.
TEST(FilePosix, FailingCloseIsReported) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "closed.bin";
  const ScopedFileCall close(&FileCalls::close, [](int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
  });
  oxFileOutputStream out(path.native());
  WriteBytes(out, "data");
  auto error = CatchThrown<oxFileException>([&] { out.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage().GetWideString(),
            L"Cannot close '" + path.wstring() + L"': Input/output error");
  EXPECT_EQ(Text(path), "data");
  oxFileInputStream in(path.native());
  error = CatchThrown<oxFileException>([&] { in.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), EIO);
  { oxFileOutputStream quiet((folder / "quiet.bin").native()); }
}

// Failures of the calls that follow an open: the status of a file opened for
// reading (its descriptor is closed again), reading, and the size asked later.
TEST(FilePosix, FailingReadAndStatus) {
  const TempFolder folder;
  const std::filesystem::path path = folder / "status.bin";
  TempFolder::Put(path, {1, 2, 3});
  {
    gCalls = 0;
    const ScopedFileCall fstat(&FileCalls::fstat, [](int, struct stat*) {
      errno = EOVERFLOW;
      return -1;
    });
    const ScopedFileCall close(&FileCalls::close, [](int fd) {
      ++gCalls;
      return ::close(fd);
    });
    auto error = CatchThrown<oxFileException>([&] { oxFileInputStream in(path.native()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetSystemError(), EOVERFLOW);
    EXPECT_EQ(gCalls, 1);  // The descriptor did not leak.
  }
  oxFileInputStream in(path.native());
  {
    const ScopedFileCall fstat(&FileCalls::fstat, [](int, struct stat*) {
      errno = EIO;
      return -1;
    });
    auto error = CatchThrown<oxFileException>([&] { static_cast<void>(in.GetFileSize()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorMessage().GetWideString(),
              L"Cannot read the size of '" + path.wstring() + L"': Input/output error");
  }
  const ScopedFileCall read(&FileCalls::read, [](int, void*, std::size_t) {
    errno = EIO;
    return ssize_t{-1};
  });
  std::uint8_t byte = 0;
  auto error = CatchThrown<oxFileException>([&] {
    std::uint64_t count = 1;
    in.Read(&byte, count);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage().GetWideString(),
            L"Cannot read '" + path.wstring() + L"': Input/output error");
}

// Wide names far beyond any system's limit are refused before conversion,
// as the system refuses long ones.
TEST(FilePosix, OverlongWideNamesAreRefused) {
  const std::wstring name(std::size_t{1} << 21, L'a');
  auto error = CatchThrown<oxFileException>([&] { oxFileInputStream in(name); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemError(), ENAMETOOLONG);
}

TEST(FilePosix, ErrorTextsAreTheSystems) {
  EXPECT_EQ(FileErrorText(ENOENT), L"No such file or directory");
  EXPECT_EQ(FileErrorText(123456), L"Unknown error 123456");
}

}  // namespace
}  // namespace misc::platform
