// The Mahony filter over a recording: one MahonyStep per gyroscope and
// accelerometer pair, the state (attitude and integral error) carried from
// each pair to the next.
#pragma once

#include <Eigen/Geometry>
#include <vector>

#include "attitude/mahony_step.h"
#include "interface/sequences.h"

namespace orvanta {

using MahonyStateSequence = std::vector<MahonyState>;

// Entry i is the state after pair i (gyro[i] in rad/s, acc[i] in m/s^2, body
// axes) over dt seconds, starting from start with its attitude normalised;
// the start is not an entry. Sequences of different lengths, or dt not finite
// or <= 0, give an empty result; otherwise it is reserved once to the number
// of pairs.
MahonyStateSequence RunMahonySeries(const MahonyState& start, const SampleSequence& gyro, const SampleSequence& acc,
                                    double dt, const MahonyParameters& params);

// The attitudes of RunMahonySeries from NormalizeOrIdentity(attitude) and a
// zero integral error, with the adaptive gain law forced on (on a copy of
// params).
QuaternionSequence RunAdaptiveMahonySeries(const Eigen::Quaterniond& attitude, const SampleSequence& gyro,
                                           const SampleSequence& acc, double dt, const MahonyParameters& params);

// The attitude of every state, in order, reserved once.
QuaternionSequence AttitudesOf(const MahonyStateSequence& states);

}  // namespace orvanta
