// misc::oxSharedPtr<T> is a counted handle through which several holders share
// one heap object. The handles of one object share a control block,
// misc::oxSharedBlock, that counts them; the release of the last handle
// destroys the object (delete through a T*) unless the block was told not to
// own it (Disown()).
//
// Ownership: constructing a handle from a pointer hands the object to the
// block. The object is destroyed at most once, by the last release, through
// its virtual destructor whatever its most-derived class.
//
// Thread safety: handles that share one block may be copied, assigned,
// disowned and destroyed on different threads at once; the block's spin lock
// keeps their changes to the count apart. A single handle object is used by
// one thread at a time. Access to the object itself is not synchronised.
// Under ThreadSanitizer, build misc with the program's -fsanitize=thread: an
// uninstrumented library hides the block's lock, and the sanitizer reports
// false races on the object and the block.
//
// Where it differs from std::shared_ptr: there are no weak handles, no
// aliasing constructor (a handle always points at the object its block
// counts, or at a base of it), no custom deleter or allocator (the object is
// deleted with delete), and no atomic operations on a handle object; the
// block and the object are two allocations, also through MakeShared, and
// each block takes a 64-byte cache line of its own (see oxSharedBlock). In
// return Disown() lets the object outlive its handles. Comparison, hashing
// and the nullptr forms behave as std::shared_ptr's do, by object address.
//
// Assignment and reset() are safe when the handle's own object holds the
// source or the target (p = p->mNext, or a member handle reset from inside
// the object it owns): the new hold is taken and the handle changed before
// the old object is released.
//
// Typical usage:
//   misc::oxSharedPtr<misc::oxBinInputStream> in(new misc::oxMemoryIOStream(64));
//   misc::oxSharedPtr<misc::oxBinInputStream> other = in;  // count 2
//   // The stream is deleted when the last of the two goes.
//   auto text = misc::MakeShared<misc::oxString>(L"shared");

#ifndef MISC_SYNC_OXSHAREDPTR_H_
#define MISC_SYNC_OXSHAREDPTR_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace misc {

// The control block of one shared object. Allocated on the heap with the
// first handle and freed by the last release.
//
// Each block fills a 64-byte cache line of its own. Every copy and release
// writes the lock word, and under contention the line that holds it moves
// from core to core; sharing that line with the object, or with another
// block, would make every read of the object and every copy of the other
// handle wait for it too. The object pointer is kept in each handle, not in
// the block, so reaching the object never reads the block at all.
struct alignas(64) oxSharedBlock {
  // The number of handles holding the block. Read and changed only while
  // mLock is held.
  std::uint32_t mCount = 1;
  // When true, the release that brings mCount to 0 deletes the object. Starts
  // true and can only be cleared (Disown()). Guarded by mLock like mCount.
  bool mOwnsObject = true;
  // The spin lock guarding the two fields above: 0 free, 1 taken. Changed
  // only by atomic operations, each with a full barrier: taken by a
  // compare-and-exchange 0 -> 1, released by an exchange with 0.
  //
  // Why the release is an exchange and not a store with release order: the
  // lock's contract is that every change of the lock word is a full
  // barrier, so that the takes and releases of all blocks fall in one order
  // that every thread sees alike; a release-order store gives only the
  // order the next holder of the same block needs. The price is one locked
  // instruction per release where a store would be a plain write, which is
  // most of what a copy + release costs beyond std::shared_ptr's two atomic
  // additions; the SharedCopySpinLock rows of the benchmarks measure this
  // mechanism alone, and oxSharedPtr adds nothing to it.
  std::atomic<std::int32_t> mLock{0};

  // Blocks are allocated with these only (new (std::nothrow) oxSharedBlock).
  // The block comes from a plain heap allocation larger than itself, placed
  // at the first 64-byte boundary that leaves room for the allocation's
  // address in the 8 bytes before it: the aligned forms of operator new
  // take a far slower path of the heap (the benchmark row "oxSharedBlock
  // allocated and freed, vs the aligned operator new"). Returns null when
  // the heap has no room.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  // Frees a block of the form above, the only one (cert-dcl54-cpp asks for a
  // throwing operator new beside it, which no block comes from).
  static void operator delete(void* block) noexcept;  // NOLINT(cert-dcl54-cpp)
  // The form a failed construction would call; a block's cannot fail.
  static void operator delete(void* block, const std::nothrow_t&) noexcept;
};

namespace internal {

// Takes the block's lock: compare-and-exchange 0 -> 1, yielding the processor
// between failed tries, with no limit on their number.
void LockSharedBlockSlow(oxSharedBlock& block) noexcept;

inline void LockSharedBlock(oxSharedBlock& block) noexcept {
  std::int32_t expected = 0;
  if (!block.mLock.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
    LockSharedBlockSlow(block);
  }
}

inline void UnlockSharedBlock(oxSharedBlock& block) noexcept {
  block.mLock.exchange(0, std::memory_order_seq_cst);
}

}  // namespace internal

template <typename T>
class oxSharedPtr {
 public:
  // An empty handle. Allocates nothing.
  oxSharedPtr() noexcept = default;
  oxSharedPtr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

  // Takes ownership of `object`, a heap object allocated with new. A null
  // pointer gives an empty handle and allocates nothing.
  // THROWS std::bad_alloc when the block cannot be allocated; `object` is then
  // deleted before the exception passes on, so nothing leaks.
  explicit oxSharedPtr(T* object) : mObject(object) {
    if (object == nullptr) return;
    mBlock = new (std::nothrow) oxSharedBlock;
    if (mBlock == nullptr) {
      delete object;
      mObject = nullptr;
      throw std::bad_alloc();
    }
  }

  // Shares the block of `other`: the count rises by one.
  oxSharedPtr(const oxSharedPtr& other) noexcept { Share(other.mBlock, other.mObject); }

  // Shares the block of a handle of a derived type. The object will be
  // deleted through a T*, so T must have a virtual destructor.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  oxSharedPtr(const oxSharedPtr<U>& other) noexcept {  // NOLINT(google-explicit-constructor)
    static_assert(std::has_virtual_destructor_v<T>,
                  "an object shared through a base handle is deleted through the base");
    Share(other.mBlock, other.mObject);
  }

  // Takes over the hold of `other`, which is left empty. The count is unchanged.
  oxSharedPtr(oxSharedPtr&& other) noexcept : mBlock(other.mBlock), mObject(other.mObject) {
    other.mBlock = nullptr;
    other.mObject = nullptr;
  }

  oxSharedPtr& operator=(const oxSharedPtr& other) noexcept {
    oxSharedPtr(other).Swap(*this);
    return *this;
  }

  oxSharedPtr& operator=(oxSharedPtr&& other) noexcept {
    oxSharedPtr(static_cast<oxSharedPtr&&>(other)).Swap(*this);
    return *this;
  }

  // Releases this handle's hold; the last release deletes an owned object
  // (while the block's lock is held) and frees the block.
  ~oxSharedPtr() { Release(); }

  // Releases this handle's hold and leaves it empty. The handle is emptied
  // before the release, so the object's destructor may reach this handle (a
  // member of the object, say) and find it empty.
  void reset() noexcept { oxSharedPtr().Swap(*this); }

  // After this, the last release frees the block but leaves the object alone;
  // its destruction is up to whoever owns it. Does nothing on an empty handle.
  void Disown() noexcept {
    if (mBlock == nullptr) return;
    internal::LockSharedBlock(*mBlock);
    mBlock->mOwnsObject = false;
    internal::UnlockSharedBlock(*mBlock);
  }

  // The object, or null for an empty handle. Takes no lock.
  T* Get() const noexcept { return mObject; }
  // REQUIRES: the handle is not empty.
  T* operator->() const noexcept { return mObject; }
  T& operator*() const noexcept { return *mObject; }
  explicit operator bool() const noexcept { return mObject != nullptr; }

  // The number of handles holding the block, read under its lock; 0 for an
  // empty handle. Other threads may change it at any moment after the read.
  std::uint32_t GetCount() const noexcept {
    if (mBlock == nullptr) return 0;
    internal::LockSharedBlock(*mBlock);
    const std::uint32_t count = mBlock->mCount;
    internal::UnlockSharedBlock(*mBlock);
    return count;
  }

  // GetCount() under the standard handle's name and type.
  long use_count() const noexcept { return static_cast<long>(GetCount()); }

  void Swap(oxSharedPtr& other) noexcept {
    oxSharedBlock* const block = mBlock;
    T* const object = mObject;
    mBlock = other.mBlock;
    mObject = other.mObject;
    other.mBlock = block;
    other.mObject = object;
  }

 private:
  template <typename U>
  friend class oxSharedPtr;

  void Share(oxSharedBlock* block, T* object) noexcept {
    if (block == nullptr) return;
    internal::LockSharedBlock(*block);
    ++block->mCount;
    mBlock = block;
    mObject = object;
    internal::UnlockSharedBlock(*block);
  }

  void Release() noexcept {
    oxSharedBlock* const block = mBlock;
    T* const object = mObject;
    mBlock = nullptr;
    mObject = nullptr;
    if (block == nullptr) return;
    internal::LockSharedBlock(*block);
    // A count already at 0 is not lowered; that release counts as the last.
    if (block->mCount != 0) --block->mCount;
    if (block->mCount > 0) {
      internal::UnlockSharedBlock(*block);
      return;
    }
    if (block->mOwnsObject) delete object;  // delete of null does nothing.
    internal::UnlockSharedBlock(*block);
    delete block;
  }

  oxSharedBlock* mBlock = nullptr;  // Shared with the other holders; null when empty.
  T* mObject = nullptr;             // The object; null when empty.
};

// A handle of a new T made from `arguments`.
// THROWS whatever T's constructor throws, and std::bad_alloc when the object
// or its block cannot be allocated; nothing is left allocated then.
template <typename T, typename... Arguments>
inline oxSharedPtr<T> MakeShared(Arguments&&... arguments) {
  return oxSharedPtr<T>(new T(static_cast<Arguments&&>(arguments)...));
}

// Handles compare as the addresses of their objects; an empty handle equals
// nullptr. These templates, MakeShared and every member are inline, so a
// shared library built with -fvisibility-inlines-hidden (which misc::misc
// passes to it) keeps its copies of them to itself. For the same reason the
// members move, swap and forward with plain assignments and casts instead of
// std::exchange, std::swap, std::move and std::forward: clang exports an
// unoptimized module's instantiations of the standard library's function
// templates whatever the flag, and those would carry this header's types.
template <typename T, typename U>
inline bool operator==(const oxSharedPtr<T>& a, const oxSharedPtr<U>& b) noexcept {
  return a.Get() == b.Get();
}
template <typename T, typename U>
inline bool operator!=(const oxSharedPtr<T>& a, const oxSharedPtr<U>& b) noexcept {
  return a.Get() != b.Get();
}
template <typename T>
inline bool operator==(const oxSharedPtr<T>& a, std::nullptr_t) noexcept {
  return a.Get() == nullptr;
}
template <typename T>
inline bool operator==(std::nullptr_t, const oxSharedPtr<T>& a) noexcept {
  return a.Get() == nullptr;
}
template <typename T>
inline bool operator!=(const oxSharedPtr<T>& a, std::nullptr_t) noexcept {
  return a.Get() != nullptr;
}
template <typename T>
inline bool operator!=(std::nullptr_t, const oxSharedPtr<T>& a) noexcept {
  return a.Get() != nullptr;
}

}  // namespace misc

namespace std {

// Hashes a handle as the address of its object, so equal handles hash alike.
template <typename T>
struct hash<misc::oxSharedPtr<T>> {
  std::size_t operator()(const misc::oxSharedPtr<T>& handle) const noexcept {
    return std::hash<T*>()(handle.Get());
  }
};

}  // namespace std

#endif  // MISC_SYNC_OXSHAREDPTR_H_
