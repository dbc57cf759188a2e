#include "calibration/apply_calibration.h"

#include <utility>

namespace orvanta {

SampleSequence ApplyCalibrationToSequence(const SampleSequence& samples, const CalibrationParameters& calibration) {
  return MapEach<Eigen::Vector3d>(samples,
                                  [&](const Eigen::Vector3d& raw) { return CalibratedSample(raw, calibration); });
}

bool ApplyIMUCalibrationToSequences(const SampleSequence& accSequence, const SampleSequence& gyroSequence,
                                    const IMUCalibrationParameters& calibration, SampleSequence& outAccSequence,
                                    SampleSequence& outGyroSequence) {
  if (accSequence.size() != gyroSequence.size() || !IsFiniteRecord(calibration)) return false;
  SampleSequence acc = ApplyCalibrationToSequence(accSequence, calibration.accelerometer);
  SampleSequence gyro = ApplyCalibrationToSequence(gyroSequence, calibration.gyroscope);
  outAccSequence = std::move(acc);
  outGyroSequence = std::move(gyro);
  return true;
}

}  // namespace orvanta
