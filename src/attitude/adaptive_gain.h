// The proportional gain of the Mahony filter as a function of how far the
// accelerometer norm is from 1 g.
#pragma once

#include "attitude/mahony_step.h"

namespace orvanta {

// A logistic curve of slope 10 centred on t = 0.5, rescaled to pass through 0
// at t = 0 and 1 at t = 1, and clamped to [0, 1].
double NormalizedLogistic(double t);

// The gain for the raw accelerometer norm n (m/s^2). With adaptive false,
// kp. Otherwise, first rule that applies: kpMin when n or gravity is not
// finite or gravity <= 0; kpMax inside [innerLow, innerHigh]; kpMin at or
// beyond outerLow / outerHigh; in a transition band, t runs from 0 at the inner
// edge to 1 at the outer edge and the gain is
// kpMax - NormalizedLogistic(t) (kpMax - kpMin); a band 1e-12 wide or less
// gives kpMin. Thresholds that leave no rule applicable (a NaN among them)
// give kpMin.
double ComputeProportionalGain(double n, const MahonyParameters& params);

}  // namespace orvanta
