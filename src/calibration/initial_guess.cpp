/*
 * Derives a start bias and scale for each axis from its two opposite poses: the midpoint gives the
 * bias and the distance gives the scale. Arguments and separations are checked before the output
 * is written, the resulting scales afterwards.
 */
#include "calibration/initial_guess.h"

#include <cmath>

#include "calibration/scale_bounds.h"
#include "interface/finite.h"

namespace orvanta {

namespace {

// Pose pairs closer than this on their axis give no usable scale.
constexpr double kMinimumPoseSeparation = 1e-12;

bool GuessArgumentsValid(const PoseMeans& poseMeans, double gravity, double minScale, double maxScale) {
  if (!IsFinite(gravity) || !(gravity > 0.0)) return false;
  // A minimum above zero also means that the final bounds test refuses negative scales, which
  // arise when a plus pose reads lower than its minus pose.
  if (!IsFinite(minScale) || !IsFinite(maxScale) || !(minScale > 0.0) || !(minScale <= maxScale)) return false;
  for (const Eigen::Vector3d& m : poseMeans) {
    if (!IsFiniteVector3Values(m.x(), m.y(), m.z())) return false;
  }
  return true;
}

}  // namespace

bool InitialCalibrationGuess(const PoseMeans& poseMeans, double gravity, double minScale, double maxScale,
                             Eigen::VectorXd& parameters) {
  if (!GuessArgumentsValid(poseMeans, gravity, minScale, maxScale)) return false;
  const PoseMeans& m = poseMeans;
  const double dx = m[kPosePlusX].x() - m[kPoseMinusX].x();
  const double dy = m[kPosePlusY].y() - m[kPoseMinusY].y();
  const double dz = m[kPosePlusZ].z() - m[kPoseMinusZ].z();
  // Keeps the divisions below away from a zero or vanishing denominator.
  if (std::fabs(dx) <= kMinimumPoseSeparation || std::fabs(dy) <= kMinimumPoseSeparation ||
      std::fabs(dz) <= kMinimumPoseSeparation) {
    return false;
  }
  parameters.resize(kCalibrationParameterCount);
  parameters[0] = (m[kPoseMinusX].x() + m[kPosePlusX].x()) * 0.5;
  parameters[1] = (m[kPoseMinusY].y() + m[kPosePlusY].y()) * 0.5;
  parameters[2] = (m[kPoseMinusZ].z() + m[kPosePlusZ].z()) * 0.5;
  parameters[3] = (2.0 * gravity) / dx;
  parameters[4] = (2.0 * gravity) / dy;
  parameters[5] = (2.0 * gravity) / dz;
  // On false the six entries stay written, so the caller has to go by the return value.
  return parameters.allFinite() && ScalesWithinBounds(parameters, minScale, maxScale);
}

}  // namespace orvanta
