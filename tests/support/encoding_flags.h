// Test helpers: the three stored-encoding flags of the basic-types reader and
// writer, for tables of cases that run under several encodings, and the
// standard integer types that each have a stored form.

#ifndef MISC_TESTS_SUPPORT_ENCODING_FLAGS_H_
#define MISC_TESTS_SUPPORT_ENCODING_FLAGS_H_

#include <string>
#include <vector>

#include "misc/basictypes/oxStoredEncoding.h"

namespace misc::test {

using EncodingFlags = oxStoredEncoding;

// "compact=1 chars16=0 sizes64=1", for SCOPED_TRACE.
inline std::string Describe(const EncodingFlags& f) {
  return std::string("compact=") + (f.compactNumbers ? "1" : "0") +
         " chars16=" + (f.chars16 ? "1" : "0") + " sizes64=" + (f.sizes64 ? "1" : "0");
}

// The eight combinations.
inline std::vector<EncodingFlags> AllEncodingFlags() {
  std::vector<EncodingFlags> all;
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    all.push_back(internal::StoredEncodingFromBits(bits));
  }
  return all;
}

// A type carried as a value, for generic lambdas.
template <typename T>
struct TypeOf {
  using type = T;
};

// Calls check(TypeOf<T>{}, "name of T") for each standard signed and unsigned
// integer type, `long` and `long long` included.
template <typename Check>
void ForEachStandardInteger(Check&& check) {
  check(TypeOf<signed char>{}, "signed char");
  check(TypeOf<unsigned char>{}, "unsigned char");
  check(TypeOf<short>{}, "short");
  check(TypeOf<unsigned short>{}, "unsigned short");
  check(TypeOf<int>{}, "int");
  check(TypeOf<unsigned int>{}, "unsigned int");
  check(TypeOf<long>{}, "long");
  check(TypeOf<unsigned long>{}, "unsigned long");
  check(TypeOf<long long>{}, "long long");
  check(TypeOf<unsigned long long>{}, "unsigned long long");
}

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_ENCODING_FLAGS_H_
