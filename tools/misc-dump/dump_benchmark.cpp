// misc-dump's decode + format per record, as text and as JSON Lines, beside
// the basic-types reader decoding the same records alone: what the tool adds
// to the reader is the ratio of the two.
//
// The file is the sample log of examples/data (four records of
// seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64) repeated
// kCopies times into a temporary file. misc-dump runs in-process on that file
// as its command line gives it, its output going to a sink that keeps only a
// count of its bytes and lines; the reader reads the same bytes from
// memory with one Read per field. items_per_second counts records.
//
// The nested rows do the same on the nested sample (a header, then records
// with counted arrays of groups and of strings), its three records repeated
// kCopies times after its header.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"
#include "tools/misc-dump/dump.h"
#include "tools/misc-dump/output.h"
#include "tools/misc-dump/platform/system.h"

namespace {

constexpr int kCopies = 4096;
constexpr int kRecordsPerCopy = 4;
constexpr std::int64_t kRecords = std::int64_t{kCopies} * kRecordsPerCopy;
constexpr const char* kLayout = "seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64";

constexpr int kNestedRecordsPerCopy = 3;
constexpr std::int64_t kNestedRecords = std::int64_t{kCopies} * kNestedRecordsPerCopy;
constexpr std::size_t kNestedHeaderBytes = 17;  // magic:u32 version:u16 name:str "plant \u00B5"

// A sample's bytes repeated (after a header of `headerBytes` kept once), and
// the file that holds them, removed at exit.
class LogFile {
 public:
  explicit LogFile(const char* sampleName = "log.bin", std::size_t headerBytes = 0) {
    std::ifstream sample(std::string(MISC_DUMP_DATA_DIR) + "/" + sampleName, std::ios::binary);
    const std::vector<char> one((std::istreambuf_iterator<char>(sample)),
                                std::istreambuf_iterator<char>());
    const std::size_t header = one.size() < headerBytes ? one.size() : headerBytes;
    mBytes.assign(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(header));
    for (int i = 0; i < kCopies; ++i) {
      mBytes.insert(mBytes.end(), one.begin() + static_cast<std::ptrdiff_t>(header), one.end());
    }
    mPath = std::filesystem::temp_directory_path() /
            ("misc_dump_benchmark_" + std::to_string(misc::dump::platform::ProcessId()) + "_" +
             sampleName);
    std::ofstream file(mPath, std::ios::binary | std::ios::trunc);
    file.write(mBytes.data(), static_cast<std::streamsize>(mBytes.size()));
    mOk = !one.empty() && file.good();
  }
  ~LogFile() {
    std::error_code ec;
    std::filesystem::remove(mPath, ec);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool Ok() const { return mOk; }
  std::string Path() const { return mPath.u8string(); }
  std::vector<char>& Bytes() { return mBytes; }

 private:
  std::vector<char> mBytes;
  std::filesystem::path mPath;
  bool mOk = false;
};

LogFile& Log() {
  static LogFile log;
  return log;
}

LogFile& NestedLog() {
  static LogFile log("nested.bin", kNestedHeaderBytes);
  return log;
}

constexpr const char* kNestedHeader = "magic:u32 version:u16 name:str";
constexpr const char* kNestedLayout =
    "id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n] ntags:u8 "
    "tags:str[ntags]";

// Takes the tool's output blocks and keeps their length and the number of
// lines, so that nothing of the output can be optimized away and each run is
// checked to print one line per record.
class CountingSink : public misc::dump::OutputSink {
 public:
  void Write(std::string_view bytes) override {
    mBytes += bytes.size();
    // memchr: a line per hundred bytes, found at the C library's speed, so
    // that the count costs little beside the formatting measured.
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++mLines;
      at = static_cast<const char*>(found) + 1;
    }
  }
  void Flush() override {}

  std::uint64_t mBytes = 0;
  std::int64_t mLines = 0;
};

void DumpFormat(benchmark::State& state, bool json) {
  if (!Log().Ok()) {
    state.SkipWithError("cannot make the log file");
    return;
  }
  std::vector<std::string> args = {"--repeat", "--no-progress"};
  if (json) args.push_back("--json");
  args.push_back(Log().Path());
  args.push_back(kLayout);
  for (auto _ : state) {
    CountingSink sink;
    std::ostringstream err;
    const int code = misc::dump::RunDump(args, sink, err, nullptr, false);
    if (code != misc::dump::kExitOk || sink.mLines != kRecords) {
      state.SkipWithError("misc-dump did not print one line per record");
      break;
    }
    benchmark::DoNotOptimize(sink.mBytes);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void DumpReaderDecode(benchmark::State& state) {
  if (!Log().Ok()) {
    state.SkipWithError("cannot make the log file");
    return;
  }
  std::vector<char>& bytes = Log().Bytes();
  misc::oxMemoryIOStream stream;
  stream.Attach(bytes.data(), bytes.size());
  std::uint32_t seq = 0;
  std::int16_t level = 0;
  double value = 0;
  misc::oxString source;
  std::wstring message;
  std::uint64_t stamp = 0;
  for (auto _ : state) {
    stream.SetPosition(0);
    misc::oxCompilerBIBasicTypes reader(&stream, false, false, false);
    std::uint64_t sum = 0;
    for (std::int64_t r = 0; r < kRecords; ++r) {
      reader.Read(seq);
      reader.Read(level);
      reader.Read(value);
      reader.Read(source);
      reader.Read(message);
      reader.Read(stamp);
      sum += seq + source.GetWideString().size() + message.size() + stamp;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(value);
  }
  if (stream.GetPosition() != bytes.size()) {
    state.SkipWithError("the reader did not decode the whole file");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void DumpNestedFormat(benchmark::State& state) {
  if (!NestedLog().Ok()) {
    state.SkipWithError("cannot make the nested log file");
    return;
  }
  const std::vector<std::string> args = {"--repeat",    "--no-progress",    "--header",
                                         kNestedHeader, NestedLog().Path(), kNestedLayout};
  for (auto _ : state) {
    CountingSink sink;
    std::ostringstream err;
    const int code = misc::dump::RunDump(args, sink, err, nullptr, false);
    if (code != misc::dump::kExitOk || sink.mLines != kNestedRecords + 1) {
      state.SkipWithError("misc-dump did not print the header and one line per record");
      break;
    }
    benchmark::DoNotOptimize(sink.mBytes);
  }
  state.SetItemsProcessed(state.iterations() * kNestedRecords);
}

// The nested records read with the reader by code that knows their shape,
// as the program that wrote them would read them back.
void DumpNestedReaderDecode(benchmark::State& state) {
  if (!NestedLog().Ok()) {
    state.SkipWithError("cannot make the nested log file");
    return;
  }
  std::vector<char>& bytes = NestedLog().Bytes();
  misc::oxMemoryIOStream stream;
  stream.Attach(bytes.data(), bytes.size());
  misc::oxString text;
  for (auto _ : state) {
    stream.SetPosition(0);
    misc::oxCompilerBIBasicTypes reader(&stream, false, false, false);
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    reader.Read(magic);
    reader.Read(version);
    reader.Read(text);
    std::uint64_t sum = magic + version;
    for (std::int64_t r = 0; r < kNestedRecords; ++r) {
      std::uint32_t id = 0;
      std::uint16_t readings = 0;
      reader.Read(id);
      reader.Read(text);
      reader.Read(readings);
      for (std::uint16_t k = 0; k < readings; ++k) {
        std::uint64_t at = 0;
        double value = 0;
        std::uint8_t flags[2] = {};
        reader.Read(at);
        reader.Read(value);
        reader.Read(flags[0]);
        reader.Read(flags[1]);
        sum += at + flags[0] + flags[1] + static_cast<std::uint64_t>(value);
      }
      std::uint8_t tags = 0;
      reader.Read(tags);
      for (std::uint8_t k = 0; k < tags; ++k) {
        reader.Read(text);
        sum += text.GetWideString().size();
      }
      sum += id;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (stream.GetPosition() != bytes.size()) {
    state.SkipWithError("the reader did not decode the whole file");
  }
  state.SetItemsProcessed(state.iterations() * kNestedRecords);
}

BENCHMARK_CAPTURE(DumpFormat, text, false);
BENCHMARK_CAPTURE(DumpFormat, json, true);
BENCHMARK(DumpReaderDecode);
BENCHMARK(DumpNestedFormat);
BENCHMARK(DumpNestedReaderDecode);

}  // namespace
