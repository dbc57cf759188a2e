// The six static poses of a six-position calibration and the classification
// of one accelerometer sample into them.
#pragma once

#include <Eigen/Core>
#include <cstdint>

namespace orvanta {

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

}  // namespace orvanta
