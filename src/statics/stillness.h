// Stillness test of an accelerometer window and the initial attitude it gives.
#pragma once

#include <Eigen/Geometry>
#include <optional>

#include "interface/sequences.h"

namespace orvanta {

// True when the window was recorded at rest. The tests run in this order and
// the first that fails gives false:
//   1. minNorm finite, then maxNorm finite;
//   2. minNorm > 0;
//   3. minNorm <= maxNorm;
//   4. at least 2 samples (unusable samples count toward this);
//   5. maxVariance finite and >= 0;
//   6. every component of the two-pass population variance <= maxVariance;
//   7. minNorm <= mean of the sample norms <= maxNorm.
// Invalid thresholds therefore mean "not still", never an error. maxVariance
// is in the samples' unit squared, minNorm and maxNorm in their unit.
bool IsStableWindow(const SampleSequence& acc, double maxVariance, double minNorm, double maxNorm);

// The attitude (body to world) of a still window: yaw 0, and the pitch and roll
// that turn the window's mean reading onto world +z, built with
// QuaternionFromYawPitchRoll. Empty when the window is not still
// (IsStableWindow), when its mean has a non-finite component, or when the
// mean's length is below 1e-12 (readings in opposite directions).
std::optional<Eigen::Quaterniond> InitialQuaternionFromAcc(const SampleSequence& acc, double maxVariance,
                                                           double minNorm, double maxNorm);

}  // namespace orvanta
