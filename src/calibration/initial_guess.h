// Closed-form start values of the accelerometer bias and scale.
#pragma once

#include <Eigen/Core>
#include <array>

#include "calibration/static_pose.h"

namespace orvanta {

// The accelerometer pose means, one per pose in pose order (+X, -X, +Y, -Y,
// +Z, -Z), in the acceleration unit of the samples.
using PoseMeans = std::array<Eigen::Vector3d, kPoseCount>;

// On the two poses of one axis an ideal sensor reads bias + gravity / scale
// and bias - gravity / scale on that axis; this inverts exactly that from the
// dominant components alone:
//   bias x  = (m1.x + m0.x) x 0.5,   scale x = (2 x gravity) / (m0.x - m1.x),
// likewise y from m2, m3 and z from m4, m5. Writes `parameters` as 6 entries
// (bias x, y, z, scale x, y, z).
//
// Returns false, leaving `parameters` untouched, when gravity is not finite
// and > 0, minScale and maxScale are not finite, minScale <= 0,
// minScale > maxScale, a mean component is not finite, or an axis's two poses
// differ by <= 1e-12 on it. Returns false after writing when an entry is not
// finite or a scale fails ScalesWithinBounds.
bool InitialCalibrationGuess(const PoseMeans& poseMeans, double gravity, double minScale, double maxScale,
                             Eigen::VectorXd& parameters);

}  // namespace orvanta
