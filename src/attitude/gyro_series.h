// Dead reckoning over a recording: the gyro steps applied sample by sample.
#pragma once

#include <Eigen/Geometry>

#include "interface/sequences.h"

namespace orvanta {

// Entry i is the attitude after sample i (rad/s, body axes) has been
// integrated over dt seconds, starting from NormalizeOrIdentity(start); the
// start itself is not an entry. Each step continues from the previous entry.
// The result is reserved to samples.size() once; dt not finite or <= 0 gives
// an empty result.
QuaternionSequence IntegrateGyroSeriesEuler(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                            double dt);
QuaternionSequence IntegrateGyroSeriesRK4(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                          double dt);

// Yaw, pitch, roll (rad) of every attitude, in order, stored as (yaw, pitch,
// roll) triplets; reserved once to the input's length.
SampleSequence YawPitchRollSeriesFromQuaternions(const QuaternionSequence& attitudes);

}  // namespace orvanta
