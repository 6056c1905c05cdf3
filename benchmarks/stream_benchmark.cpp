// The memory stream against std::vector and memcpy.
//
// Growth: 256 MiB written into a fresh owned stream in equal writes, against
// appending the same writes to a fresh std::vector<std::uint8_t> (which grows
// by doubling). Every run checks that the stream ends with exactly the
// capacity that additive growth by whole steps gives.
//
// Copies: Read and Write of 4 KiB, 64 KiB and 256 KiB chunks on a stream that
// is already large enough, at relative offsets 0, 16 and 48 between the stream
// position and the caller's buffer, against memcpy's fast case (both sides
// page-aligned). Some C libraries' memcpy is many times slower when the
// destination lies 1 to 31 bytes further into its cache line than the source;
// the stream's own copy is there for that case. The stream's own loop between
// the aligned buffers shows what bounds a copy beyond the inner caches.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "misc/streams/internal/copy_bytes.h"
#include "misc/streams/oxMemoryIOStream.h"

namespace {

constexpr std::uint64_t kGrowTotal = std::uint64_t{256} << 20;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;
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

// Copies: Read and Write of a chunk on a stream that is already large enough,
// 16 chunks of data, each at `skew` bytes past a chunk boundary, so that the
// stream's bytes lie `skew` bytes further into their cache line than the
// caller's page-aligned chunk. The peer is memcpy of the same chunk between
// page-aligned buffers over the same 16-chunk ring: memcpy's fast case. The
// Memcpy rows at a skew show what the C library's copy does there.
constexpr std::uint64_t kRingChunks = 16;
constexpr std::uint64_t kCacheLine = 64;

void StreamCopy(benchmark::State& state, bool write, std::uint64_t chunk, std::uint64_t skew) {
  const std::uint64_t capacity = kRingChunks * chunk + kCacheLine;
  const PageBuffer caller = MakePageBuffer(chunk);
  const std::vector<std::uint8_t> fill(capacity, 0x5A);
  misc::oxMemoryIOStream stream(capacity);  // Its block starts at a page or cache line.
  std::uint64_t count = capacity;
  stream.Write(fill.data(), count);
  std::uint64_t next = 0;
  for (auto _ : state) {
    stream.SetPosition(skew + next * chunk);
    count = chunk;
    if (write) {
      stream.Write(caller.get(), count);
    } else {
      stream.Read(caller.get(), count);
    }
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
    next = next + 1 == kRingChunks ? 0 : next + 1;
  }
  if (stream.GetCapacity() != capacity) state.SkipWithError("the stream grew");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk));
}

void MemcpyCopy(benchmark::State& state, bool write, std::uint64_t chunk, std::uint64_t skew) {
  const PageBuffer caller = MakePageBuffer(chunk);
  const PageBuffer ringBlock = MakePageBuffer(kRingChunks * chunk + kPage);
  std::uint8_t* const ring = ringBlock.get() + skew;
  std::uint64_t next = 0;
  for (auto _ : state) {
    std::uint8_t* const at = ring + next * chunk;
    if (write) {
      std::memcpy(at, caller.get(), chunk);
    } else {
      std::memcpy(caller.get(), at, chunk);
    }
    benchmark::ClobberMemory();
    next = next + 1 == kRingChunks ? 0 : next + 1;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk));
}

// The stream's own copy loop between the same page-aligned buffers as
// MemcpyCopy at offset 0: set beside memcpy's fast case, it shows what a loop
// of ordinary stores costs where the alignment is not the question (the
// string instructions behind memcpy can write whole lines there without
// reading them first, the loop's stores cannot).
void OwnLoopCopy(benchmark::State& state, bool write, std::uint64_t chunk) {
  const PageBuffer caller = MakePageBuffer(chunk);
  const PageBuffer ring = MakePageBuffer(kRingChunks * chunk);
  std::uint64_t next = 0;
  for (auto _ : state) {
    std::uint8_t* const at = ring.get() + next * chunk;
    if (write) {
      misc::internal::CopyWithOwnLoop(at, caller.get(), chunk);
    } else {
      misc::internal::CopyWithOwnLoop(caller.get(), at, chunk);
    }
    benchmark::ClobberMemory();
    next = next + 1 == kRingChunks ? 0 : next + 1;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk));
}

// Names: StreamWrite/64K/at16, StreamRead/4K/at0, Memcpy/write/256K/at0,
// OwnLoop/read/64K/at0, ...
const bool kCopiesRegistered = [] {
  const struct {
    const char* label;
    std::uint64_t bytes;
  } chunks[] = {{"4K", 4 * kKiB}, {"64K", 64 * kKiB}, {"256K", 256 * kKiB}};
  for (const auto& chunk : chunks) {
    for (const std::uint64_t skew : {0u, 16u, 48u}) {
      const std::string at = std::string("/") + chunk.label + "/at" + std::to_string(skew);
      benchmark::RegisterBenchmark(("StreamWrite" + at).c_str(), StreamCopy, true, chunk.bytes,
                                   skew);
      benchmark::RegisterBenchmark(("StreamRead" + at).c_str(), StreamCopy, false, chunk.bytes,
                                   skew);
      benchmark::RegisterBenchmark(("Memcpy/write" + at).c_str(), MemcpyCopy, true, chunk.bytes,
                                   skew);
      benchmark::RegisterBenchmark(("Memcpy/read" + at).c_str(), MemcpyCopy, false, chunk.bytes,
                                   skew);
    }
    const std::string at0 = std::string("/") + chunk.label + "/at0";
    benchmark::RegisterBenchmark(("OwnLoop/write" + at0).c_str(), OwnLoopCopy, true, chunk.bytes);
    benchmark::RegisterBenchmark(("OwnLoop/read" + at0).c_str(), OwnLoopCopy, false, chunk.bytes);
  }
  return true;
}();

}  // namespace
