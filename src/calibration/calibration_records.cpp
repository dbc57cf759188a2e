/*
 * Copies calibration records to and from flat arrays at fixed offsets and tests them for finite
 * values. The twelve-value reader and writer must keep the same offsets, so a change to one needs
 * the same change in the other.
 */
#include "calibration/calibration_records.h"

#include "interface/finite.h"
#include "interface/sequences.h"

namespace orvanta {

CalibrationParameters ReadCalibrationParameters(const double* values) {
  return {ReadVector3(values), ReadVector3(values + 3)};
}

IMUCalibrationParameters ReadIMUCalibrationParameters(const double* values) {
  return {ReadCalibrationParameters(values), ReadCalibrationParameters(values + kCalibrationParametersSize)};
}

void WriteBiasCalibrationParameters(const BiasCalibrationParameters& record, double* values) {
  WriteVector3(record.accelerometer.bias, values);
  WriteVector3(record.accelerometer.scale, values + 3);
  // This layout ends after the gyroscope bias. ReadIMUCalibrationParameters must not be given such
  // an array, because it also takes entries 9 to 11 as the gyroscope scale.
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
  return IsFiniteVector3Values(b.x(), b.y(), b.z()) && IsFiniteVector3Values(s.x(), s.y(), s.z());
}

bool IsFiniteRecord(const IMUCalibrationParameters& record) {
  return IsFiniteRecord(record.accelerometer) && IsFiniteRecord(record.gyroscope);
}

}  // namespace orvanta
