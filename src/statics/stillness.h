// Stillness test of an accelerometer window and the initial attitude it gives.
#pragma once

#include <Eigen/Geometry>
#include <optional>

#include "interface/sequences.h"

namespace orvanta {

// True when the window was recorded at rest: at least 2 samples (unusable ones
// count toward the two), every axis's two-pass population variance at most
// maxVariance (the samples' unit squared) and the mean of the sample norms
// within [minNorm, maxNorm] (their unit). All three axes are held to the
// limit: a sensor lying still on any face is noisy along gravity too.
// Thresholds that make no sense (not finite, minNorm <= 0, minNorm above
// maxNorm, maxVariance < 0) mean "not still", never an error.
bool IsStableWindow(const SampleSequence& acc, double maxVariance, double minNorm, double maxNorm);

// The attitude (body to world) of a still window: yaw 0, and the pitch and roll
// that turn the window's mean reading onto world +z, built with
// QuaternionFromYawPitchRoll. Empty when the window is not still
// (IsStableWindow), when its mean has a non-finite component, or when the
// mean's length is below 1e-12 (readings in opposite directions).
std::optional<Eigen::Quaterniond> InitialQuaternionFromAcc(const SampleSequence& acc, double maxVariance,
                                                           double minNorm, double maxNorm);

}  // namespace orvanta
