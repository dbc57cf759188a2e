// The rare path of atan2: zeros, infinities and NaN, as C99 Annex F defines.
#include "elementary/atan2.h"

namespace orvanta::elementary {

double Atan2OutOfLine(double y, double x) {
  if (x != x || y != y) return x + y;
  if (InAtan2KernelDomain(y, x)) return Atan2Kernel(y, x);
  const bool negative_x = (Bits(x) >> 63) != 0;
  const bool infinite_x = Abs(x) > 0x1.fffffffffffffp1023;
  const bool infinite_y = Abs(y) > 0x1.fffffffffffffp1023;
  double magnitude;
  if (infinite_y) {
    // +-inf against finite x: pi/2; against +inf: pi/4; against -inf: 3 pi/4.
    magnitude = !infinite_x ? kPio2Hi : (negative_x ? 3.0 * kPio4Head + 3.0 * kPio4Tail : kPio4Head);
  } else if (infinite_x) {
    // finite y against +inf: 0; against -inf: pi.
    magnitude = negative_x ? 2.0 * kPio2Hi : 0.0;
  } else {
    // both zero: +0 gives 0, -0 gives pi.
    magnitude = negative_x ? 2.0 * kPio2Hi : 0.0;
  }
  return WithSignOf(magnitude, y);
}

}  // namespace orvanta::elementary
