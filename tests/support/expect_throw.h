// Test helper: runs a callable that must throw E and hands back a copy of what
// it threw, so a test can check code, message, history and fields.

#ifndef MISC_TESTS_SUPPORT_EXPECT_THROW_H_
#define MISC_TESTS_SUPPORT_EXPECT_THROW_H_

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <utility>

namespace misc::test {

// Returns a copy of the E that `f` throws, or null (after recording a test
// failure) when `f` returns normally or throws something else. With
// `exactType` the thrown object must be of type E itself, not a subclass.
template <typename E, typename F>
std::unique_ptr<E> CatchThrown(F&& f, bool exactType = true) {
  try {
    std::forward<F>(f)();
  } catch (const E& e) {
    if (exactType && typeid(e) != typeid(E)) {
      ADD_FAILURE() << "threw " << typeid(e).name() << ", expected " << typeid(E).name();
      return nullptr;
    }
    return std::make_unique<E>(e);
  } catch (...) {
    ADD_FAILURE() << "threw something other than " << typeid(E).name();
    return nullptr;
  }
  ADD_FAILURE() << "threw nothing, expected " << typeid(E).name();
  return nullptr;
}

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_EXPECT_THROW_H_
