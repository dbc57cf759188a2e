#include "attitude/adaptive_gain.h"

#include <cmath>

#include "interface/finite.h"

namespace orvanta {
namespace {

// Transition bands this narrow or narrower are treated as a step to kpMin.
constexpr double kMinimumBandWidth = 1e-12;

double GainAlongCurve(double t, const MahonyParameters& params) {
  return params.kpMax - NormalizedLogistic(t) * (params.kpMax - params.kpMin);
}

}  // namespace

double NormalizedLogistic(double t) {
  const double e1 = std::exp(-((t - 0.5) * 10.0));
  // The logistic at t = 0 and at t = 1.
  const double atZero = 1.0 / (std::exp(5.0) + 1.0);
  const double atOne = 1.0 / (std::exp(-5.0) + 1.0);
  const double v = (1.0 / (e1 + 1.0) - atZero) / (atOne - atZero);
  if (v < 0.0) return 0.0;
  if (v > 1.0) return 1.0;
  return v;
}

double ComputeProportionalGain(double n, const MahonyParameters& params) {
  if (!params.adaptive) return params.kp;
  if (!IsFinite(n) || !IsFinite(params.gravity) || params.gravity <= 0.0) return params.kpMin;
  if (params.innerLow <= n && n <= params.innerHigh) return params.kpMax;
  if (n <= params.outerLow || n >= params.outerHigh) return params.kpMin;
  if (params.innerHigh < n && n < params.outerHigh) {
    const double d = params.outerHigh - params.innerHigh;
    if (d <= kMinimumBandWidth) return params.kpMin;
    return GainAlongCurve((n - params.innerHigh) / d, params);
  }
  if (params.outerLow < n && n < params.innerLow) {
    const double d = params.innerLow - params.outerLow;
    if (d <= kMinimumBandWidth) return params.kpMin;
    return GainAlongCurve((params.innerLow - n) / d, params);
  }
  // Only NaN thresholds reach here: no band holds n.
  return params.kpMin;
}

}  // namespace orvanta
