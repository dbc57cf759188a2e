// The forward scan of the static-pose search over a sequence whose window
// length and step are already valid.
//
// A candidate window is a run of N consecutive samples of one pose. The scan
// starts at sample 0. At a sample of no pose it moves on by one; otherwise it
// follows the run: at the first sample i + j of another class it resumes at
// that sample, and after a complete run of N it keeps the window if it is the
// quietest of its pose so far (strictly smaller var.x^2 + var.y^2 + var.z^2,
// so the earlier of two equal windows stays) and advances by S. With S < N the
// windows of one still phase overlap.
//
// Each sample is classified at most once per scan: the scan remembers how far
// the current run of one class is known to reach, which is all it ever needs
// again (a resumed run starts at the sample that broke the last one, and an
// overlapping window re-enters the run just completed). The result is the
// same as classifying every sample again for every window that covers it.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "calibration/static_pose.h"
#include "interface/sequences.h"
#include "statics/window_statistics.h"

namespace orvanta {

namespace pose_scan_detail {

inline double SumOfSquares(const Eigen::Vector3d& v) { return v.x() * v.x() + v.y() * v.y() + v.z() * v.z(); }

// The window of N samples at `start`, all of pose p, against p's best so far.
inline void ConsiderWindow(const SampleSequence& sequence, std::size_t start, std::int32_t windowLength,
                           std::int32_t pose, double* outVariance, std::int32_t* outStart) {
  const auto first = static_cast<std::int32_t>(start);
  const Eigen::Vector3d mean = ComputeRangeMeanVector3(sequence, first, windowLength);
  const Eigen::Vector3d variance = ComputeRangeVarianceVector3(sequence, first, windowLength, mean);
  double* best = outVariance + 3 * pose;
  if (SumOfSquares(variance) < SumOfSquares(Eigen::Vector3d(best[0], best[1], best[2]))) {
    best[0] = variance.x();
    best[1] = variance.y();
    best[2] = variance.z();
    outStart[pose] = first;
  }
}

}  // namespace pose_scan_detail

// Scans `sequence` with window length N = `windowLength` and step
// S = `step`, classifying sample k by classify(k) (k a size_t index, result a
// pose index or kNoPose). Requires N >= 2, S >= 1,
// N <= sequence.size() <= INT32_MAX. Sets outVariance (18 doubles, a Vector3
// per pose in pose order) to +inf and outStart (6 int32) to -1 first, then
// records the quietest window of each pose: its per-axis population variance
// and its first index.
template <class Classify>
void ScanStaticPoses(const SampleSequence& sequence, std::int32_t windowLength, std::int32_t step,
                     Classify&& classify, double* outVariance, std::int32_t* outStart) {
  for (std::int32_t k = 0; k < kPoseCount; ++k) {
    for (std::int32_t axis = 0; axis < 3; ++axis) {
      outVariance[3 * k + axis] = std::numeric_limits<double>::infinity();
    }
    outStart[k] = -1;
  }
  const auto n = static_cast<std::size_t>(windowLength);
  const auto s = static_cast<std::size_t>(step);
  const std::size_t lastStart = sequence.size() - n;

  // Invariant: the samples from the scan position up to knownEnd (exclusive)
  // have been classified and all share the class knownClass.
  std::size_t knownEnd = 0;
  std::int32_t knownClass = kNoPose;
  auto classAt = [&](std::size_t index) {
    if (index >= knownEnd) {
      knownClass = classify(index);
      knownEnd = index + 1;
    }
    return knownClass;
  };

  std::size_t i = 0;
  while (i <= lastStart) {
    const std::int32_t pose = classAt(i);
    if (pose == kNoPose) {
      i += 1;
      continue;
    }
    std::size_t j = 1;
    while (j < n && classAt(i + j) == pose) ++j;
    if (j < n) {
      i += j;  // resume at the sample that broke the run
      continue;
    }
    pose_scan_detail::ConsiderWindow(sequence, i, windowLength, pose, outVariance, outStart);
    i += s;
  }
}

}  // namespace orvanta
