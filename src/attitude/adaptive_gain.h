// The proportional gain of the Mahony filter as a function of how far the
// accelerometer norm is from 1 g: full gain when the reading is close to
// gravity, so that a still or slowly moving sensor corrects its tilt, and a
// small gain when it is far, since the reading then holds mostly the
// sensor's own acceleration and says little about the vertical.
#pragma once

#include "attitude/mahony_parameters.h"
#include "interface/finite.h"

namespace orvanta {

// A logistic curve of slope 10 centred on t = 0.5, rescaled to pass through 0
// at t = 0 and 1 at t = 1, and clamped to [0, 1].
double NormalizedLogistic(double t);

namespace adaptive_gain_detail {

// Transition bands this narrow or narrower are treated as a step to kpMin.
inline constexpr double kMinimumBandWidth = 1e-12;

inline double GainAlongCurve(double t, const MahonyParameters& params) {
  return params.kpMax - NormalizedLogistic(t) * (params.kpMax - params.kpMin);
}

}  // namespace adaptive_gain_detail

// The gain for the raw accelerometer norm n (m/s^2). With adaptive false,
// kp. Otherwise, first rule that applies: kpMin when n or gravity is not
// finite or gravity <= 0; kpMax inside [innerLow, innerHigh]; kpMin at or
// beyond outerLow / outerHigh; in a transition band, t runs from 0 at the
// inner edge to 1 at the outer edge and the gain follows the logistic from
// kpMax down to kpMin; a band 1e-12 wide or less gives kpMin. Thresholds that
// leave no rule applicable (a NaN among them) give kpMin.
//
// Inline: the filter step calls it on every sample, and the common case (a
// norm inside the full-gain band) is two comparisons.
inline double ComputeProportionalGain(double n, const MahonyParameters& params);

// ComputeProportionalGain for params.adaptive true, without testing it: the
// filter's adaptive steps, whose law is fixed at compile time, call this.
inline double AdaptiveProportionalGain(double n, const MahonyParameters& params) {
  using adaptive_gain_detail::GainAlongCurve;
  using adaptive_gain_detail::kMinimumBandWidth;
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

inline double ComputeProportionalGain(double n, const MahonyParameters& params) {
  return params.adaptive ? AdaptiveProportionalGain(n, params) : params.kp;
}

}  // namespace orvanta
