// The calibration model and its records: the per-axis sensor model
// calibrated = (raw - bias) x scale, the records that carry it, the residual
// that the least-squares fit minimises and its closed-form start values.
//
// Biases are in the unit of the samples, scales are dimensionless. A record
// travels as a flat array of doubles; the larger layouts begin with the
// smaller one, so the start of any of them is a CalibrationParameters record
// of the accelerometer:
//
//   CalibrationParameters      (6):  bias x, y, z, scale x, y, z
//   BiasCalibrationParameters  (9):  accelerometer bias x, y, z, scale x, y, z,
//                                    gyroscope bias x, y, z
//   IMUCalibrationParameters  (12):  accelerometer bias x, y, z, scale x, y, z,
//                                    gyroscope bias x, y, z, scale x, y, z
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstddef>

#include "calibration/pose_segmentation.h"
#include "interface/finite.h"
#include "interface/sequences.h"

namespace orvanta {

// One three-axis sensor.
struct CalibrationParameters {
  Eigen::Vector3d bias;   // unit of the samples
  Eigen::Vector3d scale;  // dimensionless
};

// Accelerometer bias and scale, gyroscope bias only.
struct BiasCalibrationParameters {
  CalibrationParameters accelerometer;
  Eigen::Vector3d gyroscopeBias;  // unit of the gyroscope samples
};

// Both sensors with bias and scale.
struct IMUCalibrationParameters {
  CalibrationParameters accelerometer;
  CalibrationParameters gyroscope;
};

inline constexpr std::size_t kCalibrationParametersSize = 6;
inline constexpr std::size_t kBiasCalibrationParametersSize = 9;
inline constexpr std::size_t kIMUCalibrationParametersSize = 12;

// Flat layouts above; each reads or writes exactly its record's size.
CalibrationParameters ReadCalibrationParameters(const double* values);
IMUCalibrationParameters ReadIMUCalibrationParameters(const double* values);
void WriteBiasCalibrationParameters(const BiasCalibrationParameters& record, double* values);
void WriteIMUCalibrationParameters(const IMUCalibrationParameters& record, double* values);

// All 6 or 12 values finite.
bool IsFiniteRecord(const CalibrationParameters& record);
bool IsFiniteRecord(const IMUCalibrationParameters& record);

// The sensor model, calibrated = (raw - bias) x scale on each axis, raw and
// bias in the unit of the samples, scale dimensionless; no test of its own.
// The one form of the model: the residual of the fit evaluates it on the pose
// means, ApplyBiasScale on the samples.
inline Eigen::Vector3d CorrectBiasScale(const Eigen::Vector3d& raw, const Eigen::Vector3d& bias,
                                        const Eigen::Vector3d& scale) {
  return Eigen::Vector3d((raw.x() - bias.x()) * scale.x(), (raw.y() - bias.y()) * scale.y(),
                         (raw.z() - bias.z()) * scale.z());
}

// CorrectBiasScale, or (0, 0, 0) when any of the nine values is not finite.
Eigen::Vector3d ApplyBiasScale(const Eigen::Vector3d& raw, const Eigen::Vector3d& bias,
                               const Eigen::Vector3d& scale);

// One sample corrected with a record, ApplyBiasScale(raw, calibration.bias,
// calibration.scale): what the apply exports stream through.
inline Eigen::Vector3d CalibratedSample(const Eigen::Vector3d& raw, const CalibrationParameters& calibration) {
  return ApplyBiasScale(raw, calibration.bias, calibration.scale);
}

// Calibration parameter vector: exactly 6 entries, bias x, y, z (unit of the
// samples) then scale x, y, z (dimensionless).
inline constexpr Eigen::Index kCalibrationParameterCount = 6;

// True when `parameters` has exactly 6 entries, minScale and maxScale are
// finite with maxScale >= minScale, and each scale is finite and within
// [minScale, maxScale] (inclusive). Tested in the order x (with the bounds
// themselves), y, z; the biases are not tested.
bool ScalesWithinBounds(const Eigen::VectorXd& parameters, double minScale, double maxScale);

// The fit's own thresholds: gravity and minScale finite and > 0, maxScale
// finite and >= minScale.
inline bool AreFitThresholdsValid(double gravity, double minScale, double maxScale) {
  return IsFinitePositive(gravity) && IsFinitePositive(minScale) && IsFinite(maxScale) && minScale <= maxScale;
}

// What CalibrationResidual reads through the solver's userData; owned by one
// calibration call and only read.
struct CalibrationResidualData {
  SampleSequence poseMeans;  // accelerometer pose means in pose order (six in a calibration)
  double gravity = 0.0;      // magnitude of gravity, acceleration unit of the samples
  double minScale = 0.0;     // smallest scale factor allowed (inclusive)
  double maxScale = 0.0;     // largest scale factor allowed (inclusive)
};

// A ResidualFunction. For parameters (bias x, y, z, scale x, y, z) and each
// pose mean m_i in order: u = (m_i - bias) x scale per axis and
// r_i = u.x^2 + u.y^2 + u.z^2 - gravity^2, summed left to right, in the square
// of the acceleration unit (zero when the calibration maps m_i onto the
// sphere of radius gravity). `residuals` is resized to the number of pose
// means only when its size differs.
//
// `userData` points to a CalibrationResidualData. Returns false when it is
// null, the vector does not have 6 entries, poseMeans is empty, gravity is
// not finite and > 0, ScalesWithinBounds fails, a pose mean has a non-finite
// component, or a residual is not finite.
bool CalibrationResidual(const Eigen::VectorXd& parameters, Eigen::VectorXd& residuals, void* userData);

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
