/*
 * Classifies a sample by picking its largest component and measuring how far the other two pull it
 * away from that axis. Non-finite values are refused first, because comparisons with NaN are false
 * and would leave a wrong axis chosen.
 */
#include "calibration/static_pose.h"

#include <cmath>

#include "interface/finite.h"

namespace orvanta {

namespace {

// The dominant component: its pose, magnitude and the two other components.
struct DominantAxis {
  std::int32_t pose;
  double magnitude;
  double otherA;
  double otherB;
};

// For (0.1, -9.8, 0.3), x starts as the choice, y replaces it as kPoseMinusY with magnitude 9.8,
// and z loses, leaving 0.1 and 0.3 as the others.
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

}  // namespace

std::int32_t ClassifyStaticPose(const Eigen::Vector3d& sample, double maxTiltAngle) {
  if (!IsFiniteVector3Values(sample.x(), sample.y(), sample.z())) return kNoPose;
  if (!IsFinite(maxTiltAngle) || maxTiltAngle <= 0.0) return kNoPose;
  const DominantAxis dominant = FindDominantAxis(sample);
  // Without this test an all-zero sample would get tilt atan2(0, 0) = 0 and pass as kPosePlusX.
  if (dominant.magnitude == 0.0) return kNoPose;
  const double offAxis = std::sqrt(dominant.otherA * dominant.otherA + dominant.otherB * dominant.otherB);
  const double tilt = std::atan2(offAxis, dominant.magnitude);
  return tilt > maxTiltAngle ? kNoPose : dominant.pose;
}

}  // namespace orvanta
