// The calibration records and their flat caller layouts.
//
// Sensor model, per axis: calibrated = (raw - bias) x scale. Biases are in
// the unit of the samples, scales are dimensionless. A record travels as a
// flat array of doubles; the larger layouts begin with the smaller one, so the
// start of any of them is a CalibrationParameters record of the accelerometer:
//
//   CalibrationParameters      (6):  bias x, y, z, scale x, y, z
//   BiasCalibrationParameters  (9):  accelerometer bias x, y, z, scale x, y, z,
//                                    gyroscope bias x, y, z
//   IMUCalibrationParameters  (12):  accelerometer bias x, y, z, scale x, y, z,
//                                    gyroscope bias x, y, z, scale x, y, z
#pragma once

#include <Eigen/Core>
#include <cstddef>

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

}  // namespace orvanta
