/*
 * Converts calibration records to and from flat arrays, corrects single samples, and supplies the
 * start values and residuals of the accelerometer fit. InitialCalibrationGuess and
 * CalibrationResidual share the parameter order and the ScalesWithinBounds test, so a guess
 * accepted under given bounds also passes the residual's scale test under the same bounds. No
 * state is kept between calls: the residual gets its pose means and limits through userData.
 */
#include "calibration/calibration_model.h"

#include <cmath>

namespace orvanta {

CalibrationParameters ReadCalibrationParameters(const double* values) {
  return {ReadVector3(values), ReadVector3(values + 3)};
}

IMUCalibrationParameters ReadIMUCalibrationParameters(const double* values) {
  // The gyroscope half has the same bias-then-scale layout as the accelerometer half, so one
  // reader serves both, the second time from value 6.
  return {ReadCalibrationParameters(values), ReadCalibrationParameters(values + kCalibrationParametersSize)};
}

void WriteBiasCalibrationParameters(const BiasCalibrationParameters& record, double* values) {
  WriteVector3(record.accelerometer.bias, values);
  WriteVector3(record.accelerometer.scale, values + 3);
  WriteVector3(record.gyroscopeBias, values + 6);
}

void WriteIMUCalibrationParameters(const IMUCalibrationParameters& record, double* values) {
  WriteVector3(record.accelerometer.bias, values);
  WriteVector3(record.accelerometer.scale, values + 3);
  WriteVector3(record.gyroscope.bias, values + 6);
  WriteVector3(record.gyroscope.scale, values + 9);
}

bool IsFiniteRecord(const CalibrationParameters& record) {
  const Eigen::Vector3d& b = record.bias;
  const Eigen::Vector3d& s = record.scale;
  return IsFiniteSample(b) && IsFiniteSample(s);
}

bool IsFiniteRecord(const IMUCalibrationParameters& record) {
  return IsFiniteRecord(record.accelerometer) && IsFiniteRecord(record.gyroscope);
}

Eigen::Vector3d ApplyBiasScale(const Eigen::Vector3d& raw, const Eigen::Vector3d& bias,
                               const Eigen::Vector3d& scale) {
  // Bias and scale are tested with every sample, so a single non-finite record value turns all
  // samples corrected with it into zeros on all three axes.
  if (!IsFiniteSample(raw) || !IsFiniteSample(bias) || !IsFiniteSample(scale)) {
    return Eigen::Vector3d::Zero();
  }
  return CorrectBiasScale(raw, bias, scale);
}

namespace {

bool ScaleWithin(double scale, double minScale, double maxScale) {
  return IsFinite(scale) && minScale <= scale && scale <= maxScale;
}

}  // namespace

bool ScalesWithinBounds(const Eigen::VectorXd& parameters, double minScale, double maxScale) {
  // The size comes first because the reads of entries 3 to 5 below need a vector of six.
  if (parameters.size() != kCalibrationParameterCount) return false;
  if (!IsFinite(parameters[3]) || !IsFinite(minScale) || !IsFinite(maxScale) || !(maxScale >= minScale)) {
    return false;
  }
  return ScaleWithin(parameters[3], minScale, maxScale) && ScaleWithin(parameters[4], minScale, maxScale) &&
         ScaleWithin(parameters[5], minScale, maxScale);
}

bool CalibrationResidual(const Eigen::VectorXd& parameters, Eigen::VectorXd& residuals, void* userData) {
  if (userData == nullptr) return false;
  const auto& data = *static_cast<const CalibrationResidualData*>(userData);
  if (parameters.size() != kCalibrationParameterCount || data.poseMeans.empty()) return false;
  if (!IsFinitePositive(data.gravity)) return false;
  // Parameters outside the bounds are refused, not clamped, so no residual is ever computed from a
  // scale other than the one passed in.
  if (!ScalesWithinBounds(parameters, data.minScale, data.maxScale)) return false;

  const auto count = static_cast<Eigen::Index>(data.poseMeans.size());
  if (residuals.size() != count) residuals.resize(count);
  const double gravitySquared = data.gravity * data.gravity;
  const Eigen::Vector3d bias(parameters[0], parameters[1], parameters[2]);
  const Eigen::Vector3d scale(parameters[3], parameters[4], parameters[5]);
  for (Eigen::Index i = 0; i < count; ++i) {
    const Eigen::Vector3d& m = data.poseMeans[static_cast<std::size_t>(i)];
    // A bad mean ends the loop midway: residuals may then be resized and partly overwritten, and
    // hold nothing usable after false.
    if (!IsFiniteSample(m)) return false;
    const Eigen::Vector3d u = CorrectBiasScale(m, bias, scale);
    // The difference of squares needs no square root. With zero bias, unit scale, gravity 9.8 and
    // a mean of (10, 0, 0) it is 100 - 96.04 = 3.96.
    residuals[i] = u.x() * u.x() + u.y() * u.y() + u.z() * u.z() - gravitySquared;
  }
  // Finite inputs can still overflow when squared; this catches it.
  return residuals.allFinite();
}

namespace {

// Pose pairs closer than this on their axis give no usable scale.
constexpr double kMinimumPoseSeparation = 1e-12;

bool GuessArgumentsValid(const PoseMeans& poseMeans, double gravity, double minScale, double maxScale) {
  if (!AreFitThresholdsValid(gravity, minScale, maxScale)) return false;
  for (const Eigen::Vector3d& m : poseMeans) {
    if (!IsFiniteSample(m)) return false;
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
  // The magnitude is tested, so swapped poses pass here; their negative scale then fails the
  // bounds below, since minScale is positive.
  if (std::fabs(dx) <= kMinimumPoseSeparation || std::fabs(dy) <= kMinimumPoseSeparation ||
      std::fabs(dz) <= kMinimumPoseSeparation) {
    return false;
  }
  // Worked example for x: readings 10.0 and -9.6 with gravity 9.8 give bias (-9.6 + 10.0) x 0.5 =
  // 0.2 and scale 19.6 / 19.6 = 1.
  parameters.resize(kCalibrationParameterCount);
  parameters[0] = (m[kPoseMinusX].x() + m[kPosePlusX].x()) * 0.5;
  parameters[1] = (m[kPoseMinusY].y() + m[kPosePlusY].y()) * 0.5;
  parameters[2] = (m[kPoseMinusZ].z() + m[kPosePlusZ].z()) * 0.5;
  parameters[3] = (2.0 * gravity) / dx;
  parameters[4] = (2.0 * gravity) / dy;
  parameters[5] = (2.0 * gravity) / dz;
  // allFinite is what covers the biases, which ScalesWithinBounds does not look at.
  return parameters.allFinite() && ScalesWithinBounds(parameters, minScale, maxScale);
}

}  // namespace orvanta
