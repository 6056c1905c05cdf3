// Test helper: the compact double's rounding, written out from its documented
// steps independently of the library, as the oracle for round-trip checks.

#ifndef MISC_TESTS_SUPPORT_COMPACT_ROUNDING_H_
#define MISC_TESTS_SUPPORT_COMPACT_ROUNDING_H_

#include <cmath>

namespace misc::test {

// `stored` rounded to six decimal places, halves away from zero, in double
// precision: 10^7 * x, +-5, / 10, integral part, / 10^6.
inline double ReferenceCompactRounding(float stored) {
  const auto x = static_cast<double>(stored);
  double y = 10000000.0 * x;
  y += (0.0 > x) ? -5.0 : 5.0;
  y /= 10.0;
  double integral = 0.0;
  std::modf(y, &integral);
  return integral / 1000000.0;
}

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_COMPACT_ROUNDING_H_
