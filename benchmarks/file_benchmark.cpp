// The file streams against the C library's stdio, each with a buffer of the
// same size (64 KiB; setvbuf for stdio): 256 MiB written to a new file in
// 4 KiB writes, and the same file read back in 4 KiB reads. The files lie in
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
constexpr std::size_t kPiece = 4096;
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
  const std::vector<char> piece(kPiece, 'r');
  for (std::uint64_t done = 0; out != nullptr && done < kTotal; done += kPiece) {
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
  const std::vector<char> piece(kPiece, 'w');
  for (auto _ : state) {
    misc::oxFileOutputStream out(file.Name(), misc::oxFileOutputStream::Mode::kReplace, kBuffer);
    for (std::uint64_t done = 0; done < kTotal; done += kPiece) {
      std::uint64_t count = kPiece;
      out.Write(piece.data(), count);
    }
    out.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

void FileWriteStdio(benchmark::State& state) {
  const BenchFile file("write_stdio");
  const std::vector<char> piece(kPiece, 'w');
  for (auto _ : state) {
    std::FILE* out = std::fopen(file.Name().c_str(), "wb");
    if (out == nullptr || std::setvbuf(out, nullptr, _IOFBF, kBuffer) != 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    std::uint64_t written = 0;
    for (std::uint64_t done = 0; done < kTotal; done += kPiece) {
      written += std::fwrite(piece.data(), 1, piece.size(), out);
    }
    if (std::fclose(out) != 0 || written != kTotal) state.SkipWithError("a write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotal));
}

void FileReadOx(benchmark::State& state) {
  const std::string name = ReadFile().Name();
  std::vector<char> piece(kPiece);
  for (auto _ : state) {
    misc::oxFileInputStream in(name, kBuffer);
    std::uint64_t read = 0;
    for (;;) {
      std::uint64_t count = kPiece;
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
  std::vector<char> piece(kPiece);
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

BENCHMARK(FileWriteOx)->Unit(benchmark::kMillisecond);
BENCHMARK(FileWriteStdio)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadOx)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadStdio)->Unit(benchmark::kMillisecond);
