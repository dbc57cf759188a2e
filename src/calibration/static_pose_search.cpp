/*
 * Checks the arguments, converts durations to counts, scans once and then judges the winners.
 * Nothing is written to the variance and start arrays until every check has passed, and a missing
 * pose changes only the verdict, not the return value.
 */
#include "calibration/static_pose_search.h"

#include <limits>

#include "calibration/pose_scan.h"
#include "calibration/scan_counts.h"
#include "calibration/static_pose.h"
#include "interface/finite.h"

namespace orvanta {

namespace {

// The step has no finiteness test of its own: NaN fails stepDuration > 0.0, while infinity passes
// here, is rounded to INT32_MIN and then fails ScanCountsFit.
bool SearchArgumentsValid(double samplePeriod, double windowDuration, double stepDuration, double maxTiltAngle,
                          double maxVariance) {
  if (!IsFinite(samplePeriod) || !IsFinite(windowDuration) || !IsFinite(maxTiltAngle) || !IsFinite(maxVariance)) {
    return false;
  }
  return samplePeriod > 0.0 && windowDuration > 0.0 && stepDuration > 0.0 && maxTiltAngle > 0.0 &&
         maxVariance >= 0.0;
}

bool AllPosesQuietEnough(const double* variance, const std::int32_t* start, double maxVariance) {
  for (std::int32_t k = 0; k < kPoseCount; ++k) {
    if (start[k] < 0) return false;
    for (std::int32_t axis = 0; axis < 3; ++axis) {
      // Written as a negated <= so that NaN would fail too; a variance equal to the limit passes.
      if (!(variance[3 * k + axis] <= maxVariance)) return false;
    }
  }
  return true;
}

}  // namespace

bool FindStaticPoses(const SampleSequence& sequence, double samplePeriod, double windowDuration,
                     double stepDuration, double maxTiltAngle, double maxVariance, double* outVariance,
                     std::int32_t* outStart, bool* outAllFound) {
  if (outAllFound != nullptr) *outAllFound = false;
  if (outVariance == nullptr || outStart == nullptr) return false;
  if (!SearchArgumentsValid(samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance)) return false;
  const ScanCounts counts = ComputeScanCounts(samplePeriod, windowDuration, stepDuration);
  // Must precede the scan, which computes sequence.size() - N in unsigned arithmetic: with 10
  // samples and N = 20 the last start would wrap to a huge index.
  if (!ScanCountsFit(counts, sequence.size())) return false;
  if (sequence.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;

  ScanStaticPoses(
      sequence, counts.windowLength, counts.step,
      [&](std::size_t index) { return ClassifyStaticPose(sequence[index], maxTiltAngle); }, outVariance,
      outStart);
  if (outAllFound != nullptr) *outAllFound = AllPosesQuietEnough(outVariance, outStart, maxVariance);
  return true;
}

}  // namespace orvanta
