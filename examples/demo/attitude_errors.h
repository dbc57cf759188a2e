// How far an estimated attitude series is from the true one.
#pragma once

#include <vector>

namespace demo {

// Errors over a whole series, in radians.
//  - tilt: the angle between the true and the estimated world z axis seen in
//    the body, what an accelerometer can correct;
//  - yaw: the estimated minus the true yaw, wrapped into [-pi, pi], which
//    only the gyroscope's accuracy keeps small.
struct ErrorSummary {
  double tiltRms = 0.0;
  double tiltWorst = 0.0;
  double yawRms = 0.0;
  double yawWorst = 0.0;  // largest magnitude
};

// Compares entry by entry two series of equal length in the library's
// quaternion layout (w, x, y, z per sample).
ErrorSummary CompareAttitudes(const std::vector<double>& truth, const std::vector<double>& estimate);

// The angle between two direction vectors of three doubles, in [0, pi].
double AngleBetween(const double* a, const double* b);

// An angle wrapped into [-pi, pi].
double WrapAngle(double angle);

}  // namespace demo
