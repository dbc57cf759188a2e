#include "attitude/adaptive_gain.h"

#include "elementary/elementary.h"

namespace orvanta {
namespace {

// The logistic at t = 0 and at t = 1, the ends the curve is rescaled between:
// the same two values on every call, so computed once, with the library's
// Exp, on the first call.
struct LogisticEnds {
  double atZero = 1.0 / (Exp(5.0) + 1.0);
  double atOne = 1.0 / (Exp(-5.0) + 1.0);
};

}  // namespace

double NormalizedLogistic(double t) {
  static const LogisticEnds ends;
  const double e1 = Exp(-((t - 0.5) * 10.0));
  const double v = (1.0 / (e1 + 1.0) - ends.atZero) / (ends.atOne - ends.atZero);
  if (v < 0.0) return 0.0;
  if (v > 1.0) return 1.0;
  return v;
}

}  // namespace orvanta
