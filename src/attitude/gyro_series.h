// Dead reckoning over a recording: the gyro steps applied sample by sample.
#pragma once

#include <Eigen/Geometry>
#include <cstddef>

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

// A gyro step of gyro_step.h: IntegrateGyroEuler or IntegrateGyroRK4.
using GyroStepFunction = Eigen::Quaterniond (*)(const Eigen::Quaterniond&, const Eigen::Vector3d&, double);

// The recurrence of the integrated series over one span of samples, with the
// step fixed at compile time: continuing from attitude, every sample is
// stepped over dt seconds from the previous attitude, and attitude is left at
// the attitude after the span's last sample. The span has size() and
// Sample(i) (rad/s, body axes); sample i is read before sink(i, q) receives q,
// the attitude after it, samples in order. IntegrateGyroSeriesEuler
// and IntegrateGyroSeriesRK4 run it over their whole sequence; a series export
// runs it block after block (SeriesBlock, interface/series_blocks.h). Inlined
// into its caller, with its sink.
template <GyroStepFunction step, class Span, class Sink>
[[gnu::always_inline]] inline void IntegrateGyroSpan(Eigen::Quaterniond& attitude, Span& span, double dt,
                                                     Sink&& sink) {
  Eigen::Quaterniond q = attitude;
  for (std::size_t i = 0; i < span.size(); ++i) {
    q = step(q, span.Sample(i), dt);
    sink(i, q);
  }
  attitude = q;
}

}  // namespace orvanta
