// The file streams against the C library's stdio, each with a buffer of the
// same size (64 KiB; setvbuf for stdio): 256 MiB written to a new file in
// pieces of 4 KiB or of 16 bytes (a record's values), and the same file read
// back in pieces of that size. The files lie in
// the system's temporary folder, so the figures are those of its file system
// and page cache; both sides pay them alike. Every run checks the count of
// bytes that came back.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"

namespace {

constexpr std::uint64_t kTotal = std::uint64_t{256} << 20;
constexpr std::size_t kMaking = 4096;  // The pieces the read file is made of.
constexpr std::size_t kBuffer = std::size_t{64} * 1024;

// A file of the temporary folder, removed when the object goes.
class BenchFile {
 public:
  explicit BenchFile(const char* what)
      : mPath(std::filesystem::temp_directory_path() /
              ("misc_bench_" + std::string(what) + "_" + std::to_string(std::random_device()()))) {}
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  std::string Name() const { return mPath.string(); }

 private:
  std::filesystem::path mPath;
};

// Writes the file both read benchmarks read, with stdio.
void MakeReadFile(const BenchFile& file) {
  std::FILE* out = std::fopen(file.Name().c_str(), "wb");
  const std::vector<char> piece(kMaking, 'r');
  for (std::uint64_t done = 0; out != nullptr && done < kTotal; done += kMaking) {
    std::fwrite(piece.data(), 1, piece.size(), out);
  }
  if (out != nullptr) std::fclose(out);
}

const BenchFile& ReadFile() {
  static const BenchFile file("read");
  static const bool made = (MakeReadFile(file), true);
  static_cast<void>(made);
  return file;
}

void FileWriteOx(benchmark::State& state) {
  const BenchFile file("write_ox");
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> piece(size, 'w');
  for (auto _ : state) {
    misc::oxFileOutputStream out(file.Name(), misc::oxFileOutputStream::Mode::kReplace, kBuffer);
    for (std::uint64_t done = 0; done < kTotal; done += size) {
      std::uint64_t count = size;
      out.Write(piece.data(), count);
    }
    out.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

void FileWriteStdio(benchmark::State& state) {
  const BenchFile file("write_stdio");
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> piece(size, 'w');
  for (auto _ : state) {
    std::FILE* out = std::fopen(file.Name().c_str(), "wb");
    if (out == nullptr || std::setvbuf(out, nullptr, _IOFBF, kBuffer) != 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    std::uint64_t written = 0;
    for (std::uint64_t done = 0; done < kTotal; done += size) {
      written += std::fwrite(piece.data(), 1, piece.size(), out);
    }
    if (std::fclose(out) != 0 || written != kTotal) state.SkipWithError("a write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

void FileReadOx(benchmark::State& state) {
  const std::string name = ReadFile().Name();
  std::vector<char> piece(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    misc::oxFileInputStream in(name, kBuffer);
    std::uint64_t read = 0;
    for (;;) {
      std::uint64_t count = piece.size();
      in.Read(piece.data(), count);
      if (count == 0) break;
      read += count;
    }
    benchmark::DoNotOptimize(piece.data());
    if (read != kTotal) state.SkipWithError("the file came back short");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

void FileReadStdio(benchmark::State& state) {
  const std::string name = ReadFile().Name();
  std::vector<char> piece(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr || std::setvbuf(in, nullptr, _IOFBF, kBuffer) != 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    std::uint64_t read = 0;
    for (;;) {
      const std::size_t count = std::fread(piece.data(), 1, piece.size(), in);
      if (count == 0) break;
      read += count;
    }
    benchmark::DoNotOptimize(piece.data());
    std::fclose(in);
    if (read != kTotal) state.SkipWithError("the file came back short");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

}  // namespace

BENCHMARK(FileWriteOx)->Arg(4096)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FileWriteStdio)->Arg(4096)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadOx)->Arg(4096)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadStdio)->Arg(4096)->Arg(16)->Unit(benchmark::kMillisecond);
