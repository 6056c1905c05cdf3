// The second half of the unload module: what a consumer does with the
// library's public types beyond calling them. It derives a class of its own
// from every public interface (the five stream interfaces, the memory stream,
// the reader and the four exception classes), casts through each of them with
// dynamic_cast and typeid, and instantiates every public template (the shared
// pointer with each of its operations and free functions, std::hash of it and
// of oxString, the reader's and the writer's forms for the other standard
// integers, the index exception the library raises, std::lock_guard of the
// process lock). Whatever of that the library's headers would leave in the
// module's export table, the test finds there.

#include <cstdint>
#include <functional>
#include <mutex>
#include <typeinfo>

#include "misc/misc.h"

namespace {

class OwnBase : public oxBinStream {};

class OwnInput : public misc::oxBinInputStream {
 public:
  using misc::oxBinInputStream::Read;
  void Read(void* /*buffer*/, std::uint64_t& count) override { count = 0; }
};

class OwnOutput : public misc::oxBinOutputStream {
 public:
  void Write(const void* /*buffer*/, std::uint64_t& count) override { mWritten += count; }
  std::uint64_t mWritten = 0;
};

class OwnIO : public misc::oxBinIOStream {
 public:
  using misc::oxBinInputStream::Read;
  void Read(void* /*buffer*/, std::uint64_t& count) override { count = 0; }
  void Write(const void* /*buffer*/, std::uint64_t& /*count*/) override {}
};

class OwnPreset : public misc::oxPresetIOStream {
 public:
  using misc::oxBinInputStream::Read;
  void Read(void* /*buffer*/, std::uint64_t& count) override { count = 0; }
  void Write(const void* /*buffer*/, std::uint64_t& /*count*/) override {}
  void SetPosition(const std::uint64_t& position) override { mPosition = position; }
  std::uint64_t mPosition = 0;
};

class OwnMemory : public misc::oxMemoryIOStream {
 public:
  OwnMemory() : misc::oxMemoryIOStream(16) {}
  std::uint64_t GetPosition() const override { return misc::oxMemoryIOStream::GetPosition(); }
};

// The reader has no virtual destructor, by design; this subclass is
// destroyed through its own type only.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4265)  // Virtual functions, no virtual destructor.
#endif
class OwnReader final : public misc::oxCompilerBIBasicTypes {
 public:
  using misc::oxCompilerBIBasicTypes::oxCompilerBIBasicTypes;
  using misc::oxCompilerBIBasicTypes::Read;
  misc::oxBinInputStream& Read(std::uint8_t& value) override {
    ++mBytes;
    return misc::oxCompilerBIBasicTypes::Read(value);
  }
  int mBytes = 0;
};
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

class OwnError : public misc::oxException {
 public:
  OwnError() : misc::oxException(7, L"own", nullptr) {}
  [[noreturn]] void Throw() const override { throw OwnError(*this); }
  misc::oxSharedPtr<misc::oxException> Clone() const override {
    return misc::MakeShared<OwnError>(*this);
  }
};

class OwnMiscError : public oxmiscException {
 public:
  OwnMiscError() : oxmiscException(misc::error::kUserBreak, nullptr) {}
  [[noreturn]] void Throw() const override { throw OwnMiscError(*this); }
};

class OwnMemoryError : public misc::oxMemoryException {
 public:
  OwnMemoryError() : misc::oxMemoryException(64) {}
};

class OwnIndexError : public misc::oxIdxRangeException<std::uint64_t> {
 public:
  OwnIndexError() : misc::oxIdxRangeException<std::uint64_t>(9, 10) {}
};

template <typename To, typename From>
bool Reaches(From* from) {
  return dynamic_cast<To*>(from) != nullptr && typeid(*from) != typeid(To);
}

bool UseStreams() {
  misc::oxSharedPtr<oxBinStream> base = misc::MakeShared<OwnBase>();
  misc::oxSharedPtr<misc::oxBinInputStream> input(new OwnInput);
  misc::oxSharedPtr<misc::oxBinOutputStream> output(new OwnOutput);
  misc::oxSharedPtr<misc::oxBinIOStream> io = misc::MakeShared<OwnIO>();
  misc::oxSharedPtr<misc::oxPresetIOStream> preset = misc::MakeShared<OwnPreset>();
  misc::oxSharedPtr<misc::oxMemoryIOStream> memory = misc::MakeShared<OwnMemory>();
  // MakeShared of the library's own types: an instantiation with a name of
  // the library, which a module would export if the template were not inline.
  const misc::oxSharedPtr<misc::oxMemoryIOStream> plain =
      misc::MakeShared<misc::oxMemoryIOStream>(std::uint64_t{16});
  const misc::oxSharedPtr<misc::oxString> text = misc::MakeShared<misc::oxString>(L"text");

  oxBinStream* asBase = preset.Get();
  bool ok = Reaches<misc::oxPresetIOStream>(asBase) && Reaches<misc::oxBinIOStream>(asBase) &&
            Reaches<misc::oxBinInputStream>(asBase) && Reaches<misc::oxBinOutputStream>(asBase);
  oxBinStream* memoryBase = memory.Get();
  ok = ok && Reaches<misc::oxMemoryIOStream>(memoryBase) &&
       dynamic_cast<OwnMemory*>(memoryBase) != nullptr &&
       dynamic_cast<misc::oxBinOutputStream*>(input.Get()) == nullptr &&
       dynamic_cast<misc::oxBinInputStream*>(static_cast<oxBinStream*>(output.Get())) == nullptr &&
       Reaches<misc::oxBinIOStream>(static_cast<oxBinStream*>(io.Get())) &&
       dynamic_cast<OwnBase*>(base.Get()) != nullptr && plain->GetSize() == 0 &&
       text->GetWideString() == L"text";

  std::int64_t signedCount = 4;
  unsigned char bytes[4] = {};
  input->Read(bytes, signedCount);
  output->Flush();
  ok = ok && signedCount == 0;

  // The reader and the writer over the memory stream, with the other
  // standard integers (long long where std::int64_t is long, and the
  // reverse), which reach their member templates.
  misc::oxBasicTypesWriter writer(memory.Get(), misc::oxStoredEncoding{});
  writer.Write(static_cast<long long>(-5));
  writer.Write(static_cast<unsigned long long>(6));
  writer.Write(static_cast<long>(-7));
  writer.Write(static_cast<unsigned long>(8));
  writer.Write(std::uint8_t{9});
  memory->SetPosition(0);
  OwnReader reader(memory.Get(), misc::oxStoredEncoding{});
  long long a = 0;
  unsigned long long b = 0;
  long c = 0;
  unsigned long d = 0;
  std::uint8_t e = 0;
  reader.Read(a);
  reader.Read(b);
  reader.Read(c);
  reader.Read(d);
  reader.Read(e);
  return ok && a == -5 && b == 6 && c == -7 && d == 8 && e == 9 && reader.mBytes == 1;
}

bool UseSharedPointers() {
  misc::oxSharedPtr<misc::oxException> first = misc::MakeShared<OwnError>();
  misc::oxSharedPtr<OwnError> derived = misc::MakeShared<OwnError>();
  misc::oxSharedPtr<misc::oxException> second(derived);
  misc::oxSharedPtr<misc::oxException> third;
  third = second;
  // Moves by cast: std::move would be the module's own instantiation of a
  // standard function template for a type of the library, which clang exports
  // from an unoptimized module whatever the library's headers do.
  misc::oxSharedPtr<misc::oxException> moved(
      static_cast<misc::oxSharedPtr<misc::oxException>&&>(third));
  third = static_cast<misc::oxSharedPtr<misc::oxException>&&>(moved);
  moved.reset();
  third.Swap(moved);
  bool ok = first != second && second == derived && moved == second && third == nullptr &&
            nullptr == third && first != nullptr && nullptr != first && !(first == second) &&
            !(first != first) && second.GetCount() == 3 && derived.Get() == second.operator->() &&
            &*second == second.Get() && static_cast<bool>(first);
  // std::hash called directly: a container of the module's own would
  // instantiate the standard library's templates for these types in the
  // module, which is the module's doing, not the library's headers'.
  ok = ok && std::hash<misc::oxSharedPtr<misc::oxException>>{}(second) ==
                 std::hash<misc::oxSharedPtr<misc::oxException>>{}(moved);

  static OwnError kept;  // Lives past its last handle.
  misc::oxSharedPtr<misc::oxException> disowned(&kept);
  disowned.Disown();
  disowned.reset();
  return ok && std::hash<misc::oxString>{}(misc::oxString(L"a")) ==
                   std::hash<misc::oxString>{}(misc::oxString("a"));
}

// Each exception class, thrown through its own Throw() and caught by its
// library class; cloned, and the clone cast back.
template <typename Library, typename Own>
bool ThrowsAndClones() {
  const Own own;
  const misc::oxSharedPtr<misc::oxException> clone = own.Clone();
  if (dynamic_cast<const Library*>(clone.Get()) == nullptr) return false;
  try {
    static_cast<const misc::oxException&>(own).Throw();
  } catch (const Library& caught) {
    return typeid(caught) == typeid(Own) || typeid(caught) == typeid(Library);
  }
  return false;  // Throw() never returns.
}

bool UseExceptions() {
  return ThrowsAndClones<misc::oxException, OwnError>() &&
         ThrowsAndClones<oxmiscException, OwnMiscError>() &&
         ThrowsAndClones<misc::oxMemoryException, OwnMemoryError>() &&
         ThrowsAndClones<misc::oxIdxRangeException<std::uint64_t>, OwnIndexError>();
}

bool UseProcessLock() {
  const std::lock_guard<misc::oxMutex> guard(misc::GetProcessLock());
  if (!misc::GetProcessLock().try_lock()) return false;  // The owner may lock it again.
  misc::GetProcessLock().unlock();
  return true;
}

}  // namespace

extern "C" {

// 1 when every use above behaved, 0 otherwise.
int misc_unload_every_interface();

int misc_unload_every_interface() {
  try {
    return UseStreams() && UseSharedPointers() && UseExceptions() && UseProcessLock() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
