// misc::oxIdxRangeException<Index> reports an index outside the accepted
// range: "Index out of bounds. Max index accepted: 9, index given: 10.". Its
// code is 0 and its history empty. The library raises the instantiation for
// std::uint64_t; any unsigned integer type of at most 64 bits may be used.
//
// Ownership: a value, like every misc::oxException: it owns its message and
// its numbers, and Clone() hands out a heap copy owned by an oxSharedPtr.
//
// Thread safety: not changed after construction; any thread may read, copy,
// throw or clone one.

#ifndef MISC_EXCEPTIONS_OXIDXRANGEEXCEPTION_H_
#define MISC_EXCEPTIONS_OXIDXRANGEEXCEPTION_H_

#include <cstdint>
#include <type_traits>

#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxException.h"

namespace misc {

template <typename Index>
class oxIdxRangeException : public oxException {
  static_assert(std::is_unsigned_v<Index> && sizeof(Index) <= sizeof(std::uint64_t),
                "the message shows the indices through the unsigned 64-bit conversion");

 public:
  // THROWS std::bad_alloc if the message cannot be built.
  oxIdxRangeException(const Index& maxIndex, const Index& index)
      : oxException(0, BuildMessage(maxIndex, index), nullptr),
        mMaxIndex(maxIndex),
        mIndex(index) {}
  oxIdxRangeException(const oxIdxRangeException& other) = default;
  oxIdxRangeException& operator=(const oxIdxRangeException&) = delete;
  // Defined below the class, not inline: the library's instantiation for
  // std::uint64_t then holds the one copy (clang would otherwise make one,
  // exported, in an unoptimized module that destroys such an exception).
  ~oxIdxRangeException() override;

  [[noreturn]] void Throw() const override { throw oxIdxRangeException(*this); }
  oxSharedPtr<oxException> Clone() const override {
    return oxSharedPtr<oxException>(new oxIdxRangeException(*this));
  }

  // The largest index the raiser accepts. By value, as GetIndex(), so that no
  // reference into a temporary exception can be kept.
  Index GetMaxIndex() const noexcept { return mMaxIndex; }
  // The index the raiser was given.
  Index GetIndex() const noexcept { return mIndex; }

 private:
  static oxString BuildMessage(const Index& maxIndex, const Index& index) {
    oxString message(L"Index out of bounds. Max index accepted: ");
    message += ToString(maxIndex);
    message += L", index given: ";
    message += ToString(index);
    message += L".";
    return message;
  }

  Index mMaxIndex;
  Index mIndex;
};

template <typename Index>
oxIdxRangeException<Index>::~oxIdxRangeException() = default;

// The form the library itself raises is built once, in the library, with its
// vtable and type information: a consumer's shared object then neither makes
// nor exports its own copy of them.
extern template class oxIdxRangeException<std::uint64_t>;

}  // namespace misc

#endif  // MISC_EXCEPTIONS_OXIDXRANGEEXCEPTION_H_
