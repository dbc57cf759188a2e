#include "attitude/adaptive_gain.h"

#include "elementary/elementary.h"

namespace orvanta {

double NormalizedLogistic(double t) {
  const double e1 = Exp(-((t - 0.5) * 10.0));
  // The logistic at t = 0 and at t = 1.
  const double atZero = 1.0 / (Exp(5.0) + 1.0);
  const double atOne = 1.0 / (Exp(-5.0) + 1.0);
  const double v = (1.0 / (e1 + 1.0) - atZero) / (atOne - atZero);
  if (v < 0.0) return 0.0;
  if (v > 1.0) return 1.0;
  return v;
}

}  // namespace orvanta
