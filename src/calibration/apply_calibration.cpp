/*
 * Corrects an accelerometer and a gyroscope recording, each with its own part of one calibration
 * record, and replaces both outputs together.
 */
#include "calibration/apply_calibration.h"

#include <utility>

namespace orvanta {

namespace {

SampleSequence Calibrated(const SampleSequence& samples, const CalibrationParameters& calibration) {
  return MapEach<Eigen::Vector3d>(samples,
                                  [&](const Eigen::Vector3d& raw) { return CalibratedSample(raw, calibration); });
}

}  // namespace

bool ApplyIMUCalibrationToSequences(const SampleSequence& accSequence, const SampleSequence& gyroSequence,
                                    const IMUCalibrationParameters& calibration, SampleSequence& outAccSequence,
                                    SampleSequence& outGyroSequence) {
  if (accSequence.size() != gyroSequence.size() || !IsFiniteRecord(calibration)) return false;
  // Both results are complete before either output is assigned, so an output may be the same
  // object as an input, and an exception while building them leaves the outputs as they were.
  SampleSequence acc = Calibrated(accSequence, calibration.accelerometer);
  SampleSequence gyro = Calibrated(gyroSequence, calibration.gyroscope);
  outAccSequence = std::move(acc);
  outGyroSequence = std::move(gyro);
  return true;
}

}  // namespace orvanta
