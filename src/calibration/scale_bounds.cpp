/*
 * Admits a parameter vector by checking its size before reading entries 3 to 5, the scales, so a
 * vector of the wrong length is turned away without an out-of-range access.
 */
#include "calibration/scale_bounds.h"

#include "interface/finite.h"

namespace orvanta {

namespace {

bool ScaleWithin(double scale, double minScale, double maxScale) {
  return IsFinite(scale) && minScale <= scale && scale <= maxScale;
}

}  // namespace

bool ScalesWithinBounds(const Eigen::VectorXd& parameters, double minScale, double maxScale) {
  if (parameters.size() != kCalibrationParameterCount) return false;
  if (!IsFinite(parameters[3]) || !IsFinite(minScale) || !IsFinite(maxScale) || !(maxScale >= minScale)) {
    return false;
  }
  return ScaleWithin(parameters[3], minScale, maxScale) && ScaleWithin(parameters[4], minScale, maxScale) &&
         ScaleWithin(parameters[5], minScale, maxScale);
}

}  // namespace orvanta
