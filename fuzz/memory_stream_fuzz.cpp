// Model-based fuzzing of misc::oxMemoryIOStream. The input is a program: a
// construction, then a sequence of Write, Read (unsigned and signed count),
// SetPosition, Attach, Flush and re-creation, each with operands drawn from
// the input, and every eighth operation a move of the stream. Writes take their bytes from caller
// memory or from the stream's own block (which a growth releases or moves), and reads deliver into
// caller memory or into the stream's own block, overlapping the bytes read or not. Every operation
// is run on the stream and on Model, a plain restatement of the stream's documented behaviour
// (oxMemoryIOStream.h): what each call delivers or throws, and afterwards the growth figures, data,
// size, position and ownership seen through every observer. Any difference
// aborts.
//
// Sizes stay small (writes of at most a few KiB, steps of at most 4 KiB), so
// the harness never asks for much memory; the counts that are too large to
// grow into are drawn only where the stream must refuse them before it
// allocates anything.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/streams/oxMemoryIOStream.h"

namespace misc::fuzz {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxSteps = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t kGuard = 0xA5;  // Fills the bytes no call may touch.
constexpr std::size_t kGuardBytes = 16;

// What the stream is documented to be, kept in the plainest form.
struct Model {
  std::uint64_t step = 1;
  std::uint64_t capacity = 0;
  std::uint64_t position = 0;
  std::vector<std::uint8_t> data;  // The data: GetSize() bytes.
  bool hasBlock = false;
  bool attached = false;
  std::vector<std::uint8_t>* memory = nullptr;  // The caller's block while attached.
};

// Caller memory for Attach: `size` bytes of data followed by guard bytes that
// the stream must never write. Kept alive until the input is done, longer
// than any stream that may use it.
struct CallerMemory {
  std::deque<std::vector<std::uint8_t>> blocks;

  std::vector<std::uint8_t>& Make(Input& in, std::size_t size) {
    std::vector<std::uint8_t>& block = blocks.emplace_back(size + kGuardBytes, kGuard);
    in.Copy(block.data(), size);
    return block;
  }
};

std::uint64_t Size(const Model& m) { return m.data.size(); }

bool GuardIntact(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != kGuard) return false;
  }
  return true;
}

// Every observer, through the class and through the base interfaces.
void CheckObservers(const oxMemoryIOStream& s, const Model& m) {
  MISC_FUZZ_CHECK(s.GetSize() == Size(m));
  MISC_FUZZ_CHECK(s.GetCapacity() == m.capacity);
  MISC_FUZZ_CHECK(s.GetPosition() == m.position);
  MISC_FUZZ_CHECK(s.GetIncreaseStep() == m.step);
  MISC_FUZZ_CHECK(s.IsAttached() == m.attached);
  MISC_FUZZ_CHECK((s.GetBuffer() != nullptr) == m.hasBlock);
  MISC_FUZZ_CHECK(Size(m) <= m.capacity && m.position <= Size(m));
  if (!m.data.empty()) {
    MISC_FUZZ_CHECK(std::memcmp(s.GetBuffer(), m.data.data(), m.data.size()) == 0);
  }
  if (m.attached) {
    MISC_FUZZ_CHECK(s.GetBuffer() == m.memory->data());
    MISC_FUZZ_CHECK(GuardIntact(m.memory->data() + Size(m), kGuardBytes));
  }
  const oxBinStream& base = s;
  MISC_FUZZ_CHECK(base.GetSize() == Size(m));
  MISC_FUZZ_CHECK(base.GetBuffer() == s.GetBuffer());
}

std::unique_ptr<oxMemoryIOStream> Construct(Input& in, Model& m) {
  static constexpr std::uint64_t kSteps[] = {0, 0, 1, 2, 3, 5, 8, 64, 1000, 4096};
  m = Model();
  const std::uint64_t step = in.Pick(kSteps);
  if (step == 0 && in.Byte() % 2 == 0) return std::make_unique<oxMemoryIOStream>();
  if (step == 0) {
    ExpectThrow<oxException>([] { oxMemoryIOStream refused(0); },
                             [](const oxException& e) {
                               MISC_FUZZ_CHECK(e.GetErrorCode() == 0);
                               MISC_FUZZ_CHECK(e.GetErrorMessage().GetWideString() ==
                                               L"mIncreaseStep should be greater than zero");
                               MISC_FUZZ_CHECK(e.GetErrorHistory().empty());
                             },
                             "a step of 0 must be refused");
    return std::make_unique<oxMemoryIOStream>();
  }
  m.step = step;
  m.capacity = step;
  m.hasBlock = true;
  return std::make_unique<oxMemoryIOStream>(step);
}

// A write of `count` bytes as the model sees it: refused (with the exception
// it must raise) or done (with the capacity it leaves).
struct WritePlan {
  enum Outcome { kFits, kGrows, kAttachedFull, kTooLarge } outcome;
  std::uint64_t capacity;  // kGrows: the new capacity; kTooLarge: the size reported.
};

WritePlan PlanWrite(const Model& m, std::uint64_t count) {
  const std::uint64_t room = m.capacity - m.position;
  if (count <= room) return {WritePlan::kFits, m.capacity};
  if (m.attached) return {WritePlan::kAttachedFull, 0};
  // Whole steps: the shortfall divided by the step, plus one.
  std::uint64_t steps = 0;
  std::uint64_t added = 0;
  std::uint64_t capacity = 0;
  const bool overflow = __builtin_add_overflow((count - room) / m.step, 1, &steps) ||
                        __builtin_mul_overflow(steps, m.step, &added) ||
                        __builtin_add_overflow(m.capacity, added, &capacity);
  if (overflow) return {WritePlan::kTooLarge, kMax};
  if (steps > kMaxSteps) return {WritePlan::kTooLarge, capacity};
  return {WritePlan::kGrows, capacity};
}

// Writes `count` bytes from `source`, which holds `bytes` (the model's copy
// of them, taken before the write, as memmove would), and checks the outcome.
void RunWrite(oxMemoryIOStream& s, Model& m, const std::uint8_t* source,
              const std::vector<std::uint8_t>& bytes, std::uint64_t count, bool viaInterface) {
  const WritePlan plan = PlanWrite(m, count);
  MISC_FUZZ_CHECK(bytes.size() == count || plan.outcome == WritePlan::kAttachedFull ||
                  plan.outcome == WritePlan::kTooLarge);
  const std::uint8_t* before = s.GetBuffer();

  oxBinOutputStream& out = s;  // Half the writes go through the interface.
  std::uint64_t n = count;
  auto write = [&] { viaInterface ? out.Write(source, n) : s.Write(source, n); };

  switch (plan.outcome) {
    case WritePlan::kAttachedFull:
      ExpectThrow<oxException>(
          write,
          [](const oxException& e) {
            MISC_FUZZ_CHECK(e.GetErrorCode() == 0);
            MISC_FUZZ_CHECK(e.GetErrorMessage().GetWideString() ==
                            L"oxMemoryIOStream::Write -> Attempt to write beyond attached memory!");
            MISC_FUZZ_CHECK(e.GetErrorHistory().empty());
          },
          "a write past attached memory must be refused");
      MISC_FUZZ_CHECK(s.GetBuffer() == before);
      break;
    case WritePlan::kTooLarge:
      ExpectThrow<oxMemoryException>(
          write,
          [&](const oxMemoryException& e) {
            MISC_FUZZ_CHECK(e.GetSize() == plan.capacity);
            MISC_FUZZ_CHECK(e.GetErrorMessage().GetWideString() ==
                            L"Allocation of " + std::to_wstring(plan.capacity) + L" bytes failed.");
          },
          "a growth beyond 2^32 - 1 steps or 2^64 - 1 bytes must be refused");
      MISC_FUZZ_CHECK(s.GetBuffer() == before);
      break;
    case WritePlan::kFits:
    case WritePlan::kGrows:
      write();
      if (plan.outcome == WritePlan::kFits) MISC_FUZZ_CHECK(s.GetBuffer() == before);
      m.capacity = plan.capacity;
      m.hasBlock = m.hasBlock || plan.outcome == WritePlan::kGrows;
      if (m.position + count > Size(m)) m.data.resize(m.position + count);
      std::copy(bytes.begin(), bytes.end(),
                m.data.begin() + static_cast<std::ptrdiff_t>(m.position));
      m.position += count;
      break;
  }
  MISC_FUZZ_CHECK(n == count);  // The count is left as it was.
}

void DoWrite(Input& in, oxMemoryIOStream& s, Model& m) {
  std::uint64_t count = 0;
  switch (in.Byte() % 8) {
    case 0:
      count = kMax - in.Byte();  // Never fits: refused before anything is allocated.
      break;
    case 1:
      count = in.Bits(2) % 4096;
      break;
    default:
      count = in.Byte() % 80;
      break;
  }
  const bool small = count <= 4096;
  std::vector<std::uint8_t> bytes(small ? count : 1);
  in.Copy(bytes.data(), bytes.size());
  const bool viaInterface = in.Byte() % 2 == 1;
  RunWrite(s, m, bytes.data(), bytes, count, viaInterface);
}

// A write whose source is a range of the stream's own data: before, behind or
// across the position, and often one that grows (and so moves) the block.
void DoWriteOwn(Input& in, oxMemoryIOStream& s, Model& m) {
  if (m.data.empty()) return;
  const std::uint64_t from = in.Bits(2) % Size(m);
  const std::uint64_t most = std::min<std::uint64_t>(Size(m) - from, 4096);
  const std::uint64_t count = in.Byte() % 2 == 0 ? most : in.Bits(2) % (most + 1);
  const auto start = m.data.begin() + static_cast<std::ptrdiff_t>(from);
  const std::vector<std::uint8_t> bytes(start, start + static_cast<std::ptrdiff_t>(count));
  RunWrite(s, m, s.GetBuffer() + from, bytes, count, in.Byte() % 2 == 1);
}

// A read whose destination lies in the stream's own block, anywhere in it
// (behind the data too), overlapping the bytes read or not.
void DoReadOwn(Input& in, oxMemoryIOStream& s, Model& m) {
  if (m.capacity == 0) return;
  const std::uint64_t to = in.Bits(2) % m.capacity;
  const std::uint64_t count = in.Bits(2) % (m.capacity - to + 1);
  const std::uint64_t expected = std::min(count, Size(m) - m.position);
  const auto start = m.data.begin() + static_cast<std::ptrdiff_t>(m.position);
  const std::vector<std::uint8_t> bytes(start, start + static_cast<std::ptrdiff_t>(expected));
  std::uint64_t n = count;
  s.Read(s.GetBuffer() + to, n);
  MISC_FUZZ_CHECK(n == expected);
  for (std::uint64_t i = 0; i < expected && to + i < Size(m); ++i) m.data[to + i] = bytes[i];
  m.position += expected;
}

void DoRead(Input& in, oxMemoryIOStream& s, Model& m, bool signedCount) {
  std::uint64_t count = in.Byte() % 8 == 0 ? kMax - in.Byte() : in.Byte() % 80;
  const std::uint64_t left = Size(m) - m.position;
  const std::uint64_t expected = count < left ? count : left;
  // Room for what can be delivered, then guard bytes that must stay untouched.
  std::vector<std::uint8_t> buffer(expected + kGuardBytes, kGuard);
  if (signedCount) {
    oxBinInputStream& input = s;  // The signed form is the interface's.
    auto n = static_cast<std::int64_t>(count);
    input.Read(buffer.data(), n);
    MISC_FUZZ_CHECK(n == static_cast<std::int64_t>(expected));
  } else {
    std::uint64_t n = count;
    s.Read(buffer.data(), n);
    MISC_FUZZ_CHECK(n == expected);
  }
  MISC_FUZZ_CHECK(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(expected),
                             m.data.begin() + static_cast<std::ptrdiff_t>(m.position)));
  MISC_FUZZ_CHECK(GuardIntact(buffer.data() + expected, kGuardBytes));
  m.position += expected;
}

void DoSetPosition(Input& in, oxMemoryIOStream& s, Model& m) {
  std::uint64_t p = 0;
  switch (in.Byte() % 6) {
    case 0:
      p = Size(m);
      break;
    case 1:
      p = Size(m) + 1;
      break;
    case 2:
      p = kMax - in.Byte();
      break;
    default:
      p = in.Byte() % (Size(m) + 3);
      break;
  }
  oxPresetIOStream& preset = s;
  if (p <= Size(m)) {
    preset.SetPosition(p);
    m.position = p;
    return;
  }
  ExpectThrow<oxIdxRangeException<std::uint64_t>>(
      [&] { preset.SetPosition(p); },
      [&](const oxIdxRangeException<std::uint64_t>& e) {
        const std::uint64_t maxIndex = Size(m) - 1;  // Unsigned: wraps for no data.
        MISC_FUZZ_CHECK(e.GetMaxIndex() == maxIndex);
        MISC_FUZZ_CHECK(e.GetIndex() == p);
        MISC_FUZZ_CHECK(e.GetErrorCode() == 0);
        MISC_FUZZ_CHECK(e.GetErrorMessage().GetWideString() ==
                        L"Index out of bounds. Max index accepted: " + std::to_wstring(maxIndex) +
                            L", index given: " + std::to_wstring(p) + L".");
      },
      "a position past the data must be refused");
}

void DoAttach(Input& in, oxMemoryIOStream& s, Model& m, CallerMemory& memory) {
  if (in.Byte() % 4 == 0) {
    const std::uint64_t size = in.Bits(in.Byte() % 9);
    ExpectThrow<oxMemoryException>(
        [&] { s.Attach(nullptr, size); },
        [&](const oxMemoryException& e) { MISC_FUZZ_CHECK(e.GetSize() == size); },
        "Attach to null memory must throw");
    const std::uint64_t step = m.step;
    m = Model();  // Empty: no block, not attached; the step stays.
    m.step = step;
    return;
  }
  const std::size_t size = in.Byte() % 48;
  std::vector<std::uint8_t>& block = memory.Make(in, size);
  s.Attach(block.data(), size);
  m.capacity = size;
  m.position = 0;
  m.data.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
  m.hasBlock = true;
  m.attached = true;
  m.memory = &block;
}

// Moves the stream into a new object, by construction or by assignment over a
// stream that owns a block, or moves it into itself; drawn from the count of
// operations, not from the input, so that every committed input still makes
// the calls it made. The stream moved to must be what the old one was, the
// one moved from empty with its step kept.
void MoveStream(std::unique_ptr<oxMemoryIOStream>& stream, const Model& m, int operations) {
  if (operations % 24 == 23) {
    oxMemoryIOStream& alias = *stream;
    *stream = std::move(alias);  // Changes nothing.
    return;
  }
  std::unique_ptr<oxMemoryIOStream> moved;
  if (operations % 16 == 7) {
    moved = std::make_unique<oxMemoryIOStream>(std::move(*stream));
  } else {
    moved = std::make_unique<oxMemoryIOStream>(64);
    *moved = std::move(*stream);  // Releases the 64-byte block.
  }
  Model empty;
  empty.step = m.step;
  CheckObservers(*stream, empty);
  stream = std::move(moved);
}

}  // namespace
}  // namespace misc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace misc::fuzz;
  Input in(data, size);
  CallerMemory memory;  // Outlives the stream.
  Model model;
  std::unique_ptr<misc::oxMemoryIOStream> stream = Construct(in, model);
  CheckObservers(*stream, model);
  for (int operations = 0; !in.Empty() && operations < 256; ++operations) {
    switch (in.Byte() % 10) {
      case 0:
      case 1:
        DoWrite(in, *stream, model);
        break;
      case 8:
        DoWriteOwn(in, *stream, model);
        break;
      case 9:
        DoReadOwn(in, *stream, model);
        break;
      case 2:
        DoRead(in, *stream, model, false);
        break;
      case 3:
        DoRead(in, *stream, model, true);
        break;
      case 4:
        DoSetPosition(in, *stream, model);
        break;
      case 5:
        DoAttach(in, *stream, model, memory);
        break;
      case 6: {
        misc::oxBinOutputStream& out = *stream;
        out.Flush();  // Changes nothing.
        break;
      }
      default:
        stream = Construct(in, model);  // The old stream releases what it owns.
        break;
    }
    CheckObservers(*stream, model);
    if (operations % 8 == 7) {
      MoveStream(stream, model, operations);
      CheckObservers(*stream, model);
    }
  }
  return 0;
}
