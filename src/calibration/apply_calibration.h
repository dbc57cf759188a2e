// Applying calibration records to whole sequences of samples.
#pragma once

#include <Eigen/Core>

#include "calibration/calibration_model.h"
#include "interface/sequences.h"

namespace orvanta {

// One sample corrected with the record: ApplyBiasScale(raw, calibration.bias,
// calibration.scale): the correction of one sample, which the apply exports
// stream through and ApplyIMUCalibrationToSequences maps over its sequences.
inline Eigen::Vector3d CalibratedSample(const Eigen::Vector3d& raw, const CalibrationParameters& calibration) {
  return ApplyBiasScale(raw, calibration.bias, calibration.scale);
}

// Accelerometer samples corrected with calibration.accelerometer and gyroscope
// samples with calibration.gyroscope, each by CalibratedSample, into the two
// output sequences (replaced). Returns false, leaving the outputs untouched,
// when the two input sequences differ in length or any of the 12 calibration
// values is not finite. A non-finite sample gives (0, 0, 0) in its own place
// only.
bool ApplyIMUCalibrationToSequences(const SampleSequence& accSequence, const SampleSequence& gyroSequence,
                                    const IMUCalibrationParameters& calibration, SampleSequence& outAccSequence,
                                    SampleSequence& outGyroSequence);

}  // namespace orvanta
