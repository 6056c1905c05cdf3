// The memory stream against std::vector and memcpy.
//
// Growth: 256 MiB written into a fresh owned stream in equal writes, against
// appending the same writes to a fresh std::vector<std::uint8_t> (which grows
// by doubling). Every run checks that the stream ends with exactly the
// capacity that additive growth by whole steps gives.
//
// Copies: Read and Write of 64 KiB chunks on a stream that is already large
// enough, against memcpy of the same chunk between buffers at the same
// alignment (both sides page-aligned). The "dest+16" rows show the cost that
// glibc's memcpy pays when the destination sits 16 bytes further into its
// cache line than the source, which an unaligned owned block would meet.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "misc/streams/oxMemoryIOStream.h"

namespace {

constexpr std::uint64_t kGrowTotal = std::uint64_t{256} << 20;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;
constexpr std::uint64_t kChunk = 64 * kKiB;
constexpr std::uint64_t kRing =
    16 * kChunk;  // 1 MiB: the stream or buffer the chunks cycle through.
constexpr std::size_t kPage = 4096;

struct FreeDeleter {
  void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// `size` bytes at the start of a page, filled with a pattern.
PageBuffer MakePageBuffer(std::uint64_t size) {
  PageBuffer buffer(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, size)));
  if (buffer) std::memset(buffer.get(), 0x5A, size);
  return buffer;
}

// The capacity that additive growth reaches after `total` bytes in writes of
// `write` bytes with step `step`: a write that does not fit adds
// (shortfall / step) + 1 steps.
std::uint64_t AdditiveCapacity(std::uint64_t total, std::uint64_t write, std::uint64_t step) {
  std::uint64_t capacity = step;
  for (std::uint64_t size = 0; size < total; size += write) {
    if (capacity - size < write) capacity += ((write - (capacity - size)) / step + 1) * step;
  }
  return capacity;
}

void GrowStream(benchmark::State& state, std::uint64_t write, std::uint64_t step) {
  const std::vector<std::uint8_t> chunk(write, 0x5A);
  const std::uint64_t expected = AdditiveCapacity(kGrowTotal, write, step);
  for (auto _ : state) {
    misc::oxMemoryIOStream stream(step);
    for (std::uint64_t done = 0; done < kGrowTotal; done += write) {
      std::uint64_t count = write;
      stream.Write(chunk.data(), count);
    }
    benchmark::DoNotOptimize(stream.GetBuffer());
    if (stream.GetCapacity() != expected || stream.GetSize() != kGrowTotal) {
      state.SkipWithError("the stream did not grow by whole steps as its contract says");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kGrowTotal));
}

void GrowVector(benchmark::State& state, std::uint64_t write) {
  const std::vector<std::uint8_t> chunk(write, 0x5A);
  for (auto _ : state) {
    std::vector<std::uint8_t> data;
    for (std::uint64_t done = 0; done < kGrowTotal; done += write) {
      data.insert(data.end(), chunk.begin(), chunk.end());
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kGrowTotal));
}

BENCHMARK_CAPTURE(GrowStream, write1K_step1M, kKiB, kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrowVector, write1K, kKiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrowStream, write64K_step1M, 64 * kKiB, kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrowStream, write64K_step64K, 64 * kKiB, 64 * kKiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrowVector, write64K, 64 * kKiB)->Unit(benchmark::kMillisecond);

// A stream of kRing bytes of data whose capacity is exactly kRing.
std::unique_ptr<misc::oxMemoryIOStream> MakeFullStream(const std::uint8_t* pattern) {
  auto stream = std::make_unique<misc::oxMemoryIOStream>(kRing);
  for (std::uint64_t done = 0; done < kRing; done += kChunk) {
    std::uint64_t count = kChunk;
    stream->Write(pattern, count);
  }
  return stream;
}

void StreamWrite64K(benchmark::State& state) {
  const PageBuffer chunk = MakePageBuffer(kChunk);
  const auto stream = MakeFullStream(chunk.get());
  stream->SetPosition(0);
  for (auto _ : state) {
    if (stream->GetPosition() == kRing) stream->SetPosition(0);
    std::uint64_t count = kChunk;
    stream->Write(chunk.get(), count);
    benchmark::ClobberMemory();
  }
  if (stream->GetCapacity() != kRing) state.SkipWithError("the stream grew");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kChunk));
}

void StreamRead64K(benchmark::State& state) {
  const PageBuffer chunk = MakePageBuffer(kChunk);
  const auto stream = MakeFullStream(chunk.get());
  stream->SetPosition(0);
  for (auto _ : state) {
    if (stream->GetPosition() == kRing) stream->SetPosition(0);
    std::uint64_t count = kChunk;
    stream->Read(chunk.get(), count);
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kChunk));
}

// memcpy of a 64 KiB chunk between the caller's chunk and a 1 MiB ring, the
// ring offset `skew` bytes into its page; `toRing` picks the direction.
void Memcpy64K(benchmark::State& state, bool toRing, std::size_t skew) {
  const PageBuffer chunk = MakePageBuffer(kChunk);
  const PageBuffer ringBlock = MakePageBuffer(kRing + kPage);
  std::uint8_t* const ring = ringBlock.get() + skew;
  std::uint64_t offset = 0;
  for (auto _ : state) {
    if (offset == kRing) offset = 0;
    if (toRing) {
      std::memcpy(ring + offset, chunk.get(), kChunk);
    } else {
      std::memcpy(chunk.get(), ring + offset, kChunk);
    }
    offset += kChunk;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kChunk));
}

BENCHMARK(StreamWrite64K);
BENCHMARK_CAPTURE(Memcpy64K, write, true, 0);
BENCHMARK_CAPTURE(Memcpy64K, write_dest16, true, 16);
BENCHMARK(StreamRead64K);
BENCHMARK_CAPTURE(Memcpy64K, read, false, 0);

}  // namespace
