// Search of one accelerometer recording for the still window of each of the
// six static poses.
#pragma once

#include <cstdint>

#include "interface/sequences.h"

namespace orvanta {

// Finds, per pose, the quietest window of N consecutive samples of that pose
// (see ScanStaticPoses and ClassifyStaticPose) in `sequence`.
//
// samplePeriod, windowDuration and stepDuration are in any one time unit;
// N = round(windowDuration / samplePeriod), S = round(stepDuration /
// samplePeriod) (see RoundToSampleCount). maxTiltAngle is in radians;
// maxVariance is the largest per-axis variance allowed for each pose's chosen
// window, in the square of the acceleration unit.
//
// Outputs: outVariance (18 doubles, one Vector3 per pose in pose order: the
// chosen window's per-axis population variance, +inf when none), outStart
// (6 int32: the chosen window's first index, -1 when none; the window covers
// outStart[k] to outStart[k] + N - 1), outAllFound (may be null): true when
// every pose has a window and each of its three variances is <= maxVariance.
// The limit is applied to the six winners only, never to the choice.
//
// *outAllFound is set to false first. Returns false, with outVariance and
// outStart untouched, when either of them is null, samplePeriod,
// windowDuration, maxTiltAngle or maxVariance is not finite, samplePeriod,
// windowDuration, stepDuration or maxTiltAngle is <= 0, maxVariance < 0,
// N < 2, S < 1 (a non-finite stepDuration lands here), the sequence holds
// fewer than N samples, or more than INT32_MAX (window starts are int32).
// Otherwise returns true, whether or not the poses were found.
bool FindStaticPoses(const SampleSequence& sequence, double samplePeriod, double windowDuration,
                     double stepDuration, double maxTiltAngle, double maxVariance, double* outVariance,
                     std::int32_t* outStart, bool* outAllFound);

}  // namespace orvanta
