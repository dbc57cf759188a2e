// Dead reckoning over a recording: the gyro steps applied sample by sample,
// each from the attitude the previous one produced.
#pragma once

#include <Eigen/Geometry>
#include <cstddef>

namespace orvanta {

// A gyro step of gyro_step.h: IntegrateGyroEuler or IntegrateGyroRK4.
using GyroStepFunction = Eigen::Quaterniond (*)(const Eigen::Quaterniond&, const Eigen::Vector3d&, double);

// The recurrence of the integrated series over one span of samples, with the
// step fixed at compile time: continuing from attitude, every sample is
// stepped over dt seconds from the previous attitude, and attitude is left at
// the attitude after the span's last sample. The span has size() and
// Sample(i) (rad/s, body axes); sample i is read before sink(i, q) receives q,
// the attitude after it, samples in order. The series exports run it block
// after block (SeriesBlock, interface/series_blocks.h), so that long
// recordings stream. Inlined into its caller, with its sink.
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
