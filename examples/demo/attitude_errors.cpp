/*
 * Measures how far an estimated attitude series strays from the true one, splitting the error into
 * tilt, taken from the gravity directions in the body, and yaw, taken from the converted angles.
 */
#include "attitude_errors.h"

#include <cmath>
#include <numbers>

#include "orvanta.h"
#include "tracking.h"

namespace demo {

// The arctangent of cross length and dot product stays accurate near 0 and pi and needs no unit
// vectors.
double AngleBetween(const double* a, const double* b) {
  const double cx = a[1] * b[2] - a[2] * b[1];
  const double cy = a[2] * b[0] - a[0] * b[2];
  const double cz = a[0] * b[1] - a[1] * b[0];
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot);
}

double WrapAngle(double angle) { return std::remainder(angle, 2.0 * std::numbers::pi); }

ErrorSummary CompareAttitudes(const std::vector<double>& truth, const std::vector<double>& estimate) {
  ErrorSummary summary;
  const std::size_t count = truth.size() / 4;
  // Empty or unequal series return a summary of zeros, the same as a perfect match.
  if (count == 0 || estimate.size() != truth.size()) return summary;
  const std::vector<double> trueAngles = YawPitchRollSeries(truth);
  const std::vector<double> estimatedAngles = YawPitchRollSeries(estimate);
  double tiltSquares = 0.0;
  double yawSquares = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    double trueUp[3] = {0.0, 0.0, 0.0};
    double estimatedUp[3] = {0.0, 0.0, 0.0};
    GetGravityBody(&truth[4 * i], trueUp);
    GetGravityBody(&estimate[4 * i], estimatedUp);
    const double tilt = AngleBetween(trueUp, estimatedUp);
    // Without the wrap, yaws of 3.1 and -3.1 would differ by 6.2 instead of 0.083.
    const double yaw = std::fabs(WrapAngle(estimatedAngles[3 * i] - trueAngles[3 * i]));
    tiltSquares += tilt * tilt;
    yawSquares += yaw * yaw;
    summary.tiltWorst = std::fmax(summary.tiltWorst, tilt);
    summary.yawWorst = std::fmax(summary.yawWorst, yaw);
  }
  summary.tiltRms = std::sqrt(tiltSquares / static_cast<double>(count));
  summary.yawRms = std::sqrt(yawSquares / static_cast<double>(count));
  return summary;
}

}  // namespace demo
