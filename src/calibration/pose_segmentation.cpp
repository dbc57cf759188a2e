#include "calibration/pose_segmentation.h"

#include <cmath>
#include <limits>

#include "elementary/elementary.h"
#include "statics/vector_norm.h"

namespace orvanta {

namespace {

// The dominant component: its pose, magnitude and the two other components.
struct DominantAxis {
  std::int32_t pose;
  double magnitude;
  double otherA;
  double otherB;
};

// The comparisons are strict, so on a tie x wins over y and y over z: (5, 5, 0) counts as +X.
DominantAxis FindDominantAxis(const Eigen::Vector3d& s) {
  DominantAxis dominant{s.x() >= 0.0 ? kPosePlusX : kPoseMinusX, std::fabs(s.x()), s.y(), s.z()};
  if (std::fabs(s.y()) > dominant.magnitude) {
    dominant = {s.y() >= 0.0 ? kPosePlusY : kPoseMinusY, std::fabs(s.y()), s.x(), s.z()};
  }
  if (std::fabs(s.z()) > dominant.magnitude) {
    dominant = {s.z() >= 0.0 ? kPosePlusZ : kPoseMinusZ, std::fabs(s.z()), s.x(), s.y()};
  }
  return dominant;
}

// atan2(sqrt(a*a + b*b), magnitude) for finite a, b with |a|, |b| <=
// magnitude, without overflow or underflow in the squares: the plain formula's
// bits wherever its sum of squares is normal (Vector3Length). The length
// exceeds the largest double only when a component and the magnitude lie
// above 2^1023; halved, all three are then exact or far below the rounding of
// the others, and the angle, which depends only on their ratio, stays the same.
double TiltFromAxis(const DominantAxis& d) {
  const double offAxis = Vector3Length(d.otherA, d.otherB, 0.0);
  if (offAxis <= std::numeric_limits<double>::max()) return Atan2(offAxis, d.magnitude);
  return Atan2(Vector3Length(0.5 * d.otherA, 0.5 * d.otherB, 0.0), 0.5 * d.magnitude);
}

}  // namespace

std::int32_t ClassifyStaticPose(const Eigen::Vector3d& sample, double maxTiltAngle) {
  if (!IsFiniteVector3Values(sample.x(), sample.y(), sample.z())) return kNoPose;
  if (!IsFinite(maxTiltAngle) || maxTiltAngle <= 0.0) return kNoPose;
  const DominantAxis dominant = FindDominantAxis(sample);
  if (dominant.magnitude == 0.0) return kNoPose;
  const double tilt = TiltFromAxis(dominant);
  return tilt > maxTiltAngle ? kNoPose : dominant.pose;
}

// Halves round away from zero, so 2.5 becomes 3. Converting an out-of-range double to int32 is
// undefined, hence the range test; the minimum int32 returned instead is later refused by
// ScanCountsFit.
std::int32_t RoundToSampleCount(double quotient) {
  constexpr double kLowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  const double rounded = std::round(quotient);
  // Written so that NaN fails the test too.
  if (!(rounded >= kLowest && rounded <= kHighest)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

ScanCounts ComputeScanCounts(double samplePeriod, double windowDuration, double stepDuration) {
  return {RoundToSampleCount(windowDuration / samplePeriod), RoundToSampleCount(stepDuration / samplePeriod)};
}

bool ScanCountsFit(const ScanCounts& counts, std::size_t sampleCount) {
  return counts.windowLength >= 2 && counts.step >= 1 &&
         sampleCount >= static_cast<std::size_t>(counts.windowLength);
}

namespace {

// Judges just the one window per pose that the scan kept, each axis on its own. A start of -1
// means that no window of that pose was found.
bool AllPosesQuietEnough(const double* variance, const std::int32_t* start, double maxVariance) {
  for (std::int32_t k = 0; k < kPoseCount; ++k) {
    if (start[k] < 0) return false;
    for (std::int32_t axis = 0; axis < 3; ++axis) {
      if (!(variance[3 * k + axis] <= maxVariance)) return false;
    }
  }
  return true;
}

}  // namespace

bool FindStaticPoses(const SampleArray& samples, const ScanCounts& counts, double maxTiltAngle, double maxVariance,
                     double* outVariance, std::int32_t* outStart) {
  ScanStaticPoses(
      samples, counts.windowLength, counts.step,
      [&](std::size_t index) { return ClassifyStaticPose(samples[index], maxTiltAngle); }, outVariance, outStart);
  return AllPosesQuietEnough(outVariance, outStart, maxVariance);
}

}  // namespace orvanta
