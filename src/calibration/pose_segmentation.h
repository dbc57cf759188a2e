// Static pose segmentation: the six poses of a six-position calibration, the
// classification of one accelerometer sample into them, and the search of a
// recording for the quietest still window of each pose.
#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "interface/finite.h"
#include "interface/sequences.h"
#include "statics/window_statistics.h"

namespace orvanta {

// The samples of one sensor where the caller keeps them: sample i is the
// three doubles at first + stride i (stride 3 for an interleaved array, 6 for
// one sensor's half of six-column rows). The calibration reads its recording
// through this instead of copying it.
struct SampleArray {
  const double* first;
  std::size_t count;
  std::size_t stride;
  std::size_t size() const { return count; }
  Eigen::Vector3d operator[](std::size_t i) const { return ReadVector3(first + stride * i); }
};

// The windows of one recording, as the statistics read them: each window is
// a range of a chunk of consecutive samples copied from the recording, the
// same chunk serving every window inside it, so that the statistics of the
// search and of the calibration run on copies of up to eight windows' worth
// of samples, never of the whole recording, and a sample is copied about
// once however many windows cover it. Samples is a SampleArray, or any type
// with its size() and operator[].
template <class Samples>
class WindowChunks {
 public:
  static constexpr std::size_t kWindowsPerChunk = 8;

  // 1 <= windowLength <= samples.size(); the buffer of the chunk is
  // reserved here, once (the product is formed only where it cannot wrap a
  // 32-bit size).
  WindowChunks(const Samples& samples, std::size_t windowLength)
      : samples_(samples),
        windowLength_(windowLength),
        capacity_(windowLength <= samples.size() / kWindowsPerChunk ? kWindowsPerChunk * windowLength
                                                                      : samples.size()) {
    chunk_.reserve(capacity_);
  }

  // Makes the window of windowLength samples at `start` (start + windowLength
  // <= samples.size()) a range of chunk() and returns its first index there.
  std::int32_t WindowAt(std::size_t start) {
    if (start < first_ || start + windowLength_ > first_ + chunk_.size()) {
      first_ = start;
      const std::size_t length = std::min(capacity_, samples_.size() - start);
      chunk_.resize(length);
      for (std::size_t i = 0; i < length; ++i) chunk_[i] = samples_[start + i];
    }
    return static_cast<std::int32_t>(start - first_);
  }

  const SampleSequence& chunk() const { return chunk_; }

 private:
  const Samples& samples_;
  std::size_t windowLength_;
  std::size_t capacity_;
  std::size_t first_ = 0;
  SampleSequence chunk_;
};

// Pose indices, the order of every array indexed by pose: the axis that
// points up (reads +gravity) and its sign.
inline constexpr std::int32_t kPosePlusX = 0;
inline constexpr std::int32_t kPoseMinusX = 1;
inline constexpr std::int32_t kPosePlusY = 2;
inline constexpr std::int32_t kPoseMinusY = 3;
inline constexpr std::int32_t kPosePlusZ = 4;
inline constexpr std::int32_t kPoseMinusZ = 5;
inline constexpr std::int32_t kPoseCount = 6;
// Not a pose: unusable, all zero, or tilted too far.
inline constexpr std::int32_t kNoPose = -1;

// The pose of `sample` (any acceleration unit): its dominant component,
// x before y before z on ties (a later axis wins only when strictly larger in
// magnitude), with its sign (>= 0, so -0.0 too, is the + pose). kNoPose when a
// component is not finite, when the dominant magnitude is 0, when
// `maxTiltAngle` (rad) is not finite or <= 0, or when the tilt
// atan2(sqrt(a*a + b*b), magnitude) of the sample from the dominant axis
// (a, b the other two components) exceeds `maxTiltAngle`; a tilt equal to the
// limit passes.
std::int32_t ClassifyStaticPose(const Eigen::Vector3d& sample, double maxTiltAngle);

// Window length and scan step of the search, in samples, from durations in
// any one time unit.

// quotient rounded to the nearest integer, halves away from zero, as an int32.
// A rounded value outside the int32 range, and NaN, give INT32_MIN, which
// fails every minimum below. No undefined conversion is ever made.
std::int32_t RoundToSampleCount(double quotient);

struct ScanCounts {
  std::int32_t windowLength;  // N, samples per still window
  std::int32_t step;          // S, samples the scan advances after a complete window
};

// N = round(windowDuration / samplePeriod), S = round(stepDuration / samplePeriod).
ScanCounts ComputeScanCounts(double samplePeriod, double windowDuration, double stepDuration);

// N >= 2, S >= 1 and at least N samples in a sequence of `sampleCount`.
bool ScanCountsFit(const ScanCounts& counts, std::size_t sampleCount);

// The thresholds of the pose search: samplePeriod, windowDuration and
// maxTiltAngle finite and > 0, stepDuration > 0 (a non-finite step fails as
// S < 1), maxVariance finite and >= 0.
inline bool ArePoseSearchThresholdsValid(double samplePeriod, double windowDuration, double stepDuration,
                                         double maxTiltAngle, double maxVariance) {
  return IsFinitePositive(samplePeriod) && IsFinitePositive(windowDuration) && stepDuration > 0.0 &&
         IsFinitePositive(maxTiltAngle) && IsFinite(maxVariance) && maxVariance >= 0.0;
}

// The forward scan of the search. A candidate window is a run of N
// consecutive samples of one pose; after a complete run the scan keeps the
// window if it is the quietest of its pose so far (strictly smaller
// var.x^2 + var.y^2 + var.z^2, so the earlier of two equal windows stays) and
// advances by S, so that with S < N the windows of one still phase overlap. A
// run broken by another class resumes at the sample that broke it. Each
// sample is classified at most once per scan: the scan remembers how far the
// current run of one class is known to reach, which is all it ever needs
// again; the result is that of classifying every sample anew for every window
// that covers it.
namespace pose_scan_detail {

inline double SumOfSquares(const Eigen::Vector3d& v) { return v.x() * v.x() + v.y() * v.y() + v.z() * v.z(); }

// The window of N samples at `start`, all of pose p, against p's best so far.
template <class Samples>
void ConsiderWindow(WindowChunks<Samples>& windows, std::size_t start, std::int32_t windowLength, std::int32_t pose,
                    double* outVariance, std::int32_t* outStart) {
  const std::int32_t first = windows.WindowAt(start);
  const Eigen::Vector3d mean = ComputeRangeMeanVector3(windows.chunk(), first, windowLength);
  const Eigen::Vector3d variance = ComputeRangeVarianceVector3(windows.chunk(), first, windowLength, mean);
  double* best = outVariance + 3 * pose;
  if (SumOfSquares(variance) < SumOfSquares(Eigen::Vector3d(best[0], best[1], best[2]))) {
    best[0] = variance.x();
    best[1] = variance.y();
    best[2] = variance.z();
    outStart[pose] = static_cast<std::int32_t>(start);
  }
}

}  // namespace pose_scan_detail

// Scans `samples` (a SampleArray, or any type like it) with window length
// N = `windowLength` and step S = `step`, classifying sample k by classify(k)
// (k a size_t index, result a pose index or kNoPose). Requires N >= 2, S >= 1,
// N <= samples.size() <= INT32_MAX. Allocates one chunk of at most 8 N
// samples (WindowChunks). Sets outVariance (18 doubles, a Vector3
// per pose in pose order) to +inf and outStart (6 int32) to -1 first, then
// records the quietest window of each pose: its per-axis population variance
// and its first index.
template <class Samples, class Classify>
void ScanStaticPoses(const Samples& samples, std::int32_t windowLength, std::int32_t step, Classify&& classify,
                     double* outVariance, std::int32_t* outStart) {
  for (std::int32_t k = 0; k < kPoseCount; ++k) {
    for (std::int32_t axis = 0; axis < 3; ++axis) {
      outVariance[3 * k + axis] = std::numeric_limits<double>::infinity();
    }
    outStart[k] = -1;
  }
  const auto n = static_cast<std::size_t>(windowLength);
  const auto s = static_cast<std::size_t>(step);
  const std::size_t lastStart = samples.size() - n;
  WindowChunks<Samples> windows(samples, n);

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
    pose_scan_detail::ConsiderWindow(windows, i, windowLength, pose, outVariance, outStart);
    i += s;
  }
}

// Finds, per pose, the quietest window of N = counts.windowLength
// consecutive samples of that pose in `samples`, scanning with the step
// S = counts.step (ComputeScanCounts; ScanCountsFit must hold, and
// samples.size() <= INT32_MAX, since window starts are int32: the calibration's
// samples come from an int32 count). maxTiltAngle in radians, as
// ClassifyStaticPose takes it.
//
// outVariance (18 doubles, a Vector3 per pose in pose order) receives each
// chosen window's per-axis population variance (+inf: none), outStart (6
// int32) its first index (-1: none). The result tells whether every pose has
// a window with all three variances <= maxVariance (the acceleration unit
// squared). The limit judges the six winners only, never the choice, so a
// noisy pose is reported as such instead of being replaced by a worse-placed
// window.
bool FindStaticPoses(const SampleArray& samples, const ScanCounts& counts, double maxTiltAngle, double maxVariance,
                     double* outVariance, std::int32_t* outStart);

}  // namespace orvanta
