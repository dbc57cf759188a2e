/*
 * Integrates gyroscope samples held in a sequence into one attitude per sample, starting from a
 * normalised attitude, and converts attitude sequences to angles; both integrators run the same
 * loop and differ only in the step function.
 */
#include "attitude/gyro_series.h"

#include "attitude/gyro_step.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta {
namespace {

// A whole sequence as the span of IntegrateGyroSpan.
struct WholeSequence {
  // A reference, not a copy: the samples have to outlive the span.
  const SampleSequence& samples;
  std::size_t size() const { return samples.size(); }
  const Eigen::Vector3d& Sample(std::size_t i) const { return samples[i]; }
};

template <GyroStepFunction step>
QuaternionSequence IntegrateSeries(const Eigen::Quaterniond& start, const SampleSequence& samples, double dt) {
  QuaternionSequence attitudes;
  attitudes.reserve(samples.size());
  // An invalid time step gives an empty sequence, not an error, so a caller can tell it from a
  // normal run only by comparing sizes.
  if (!IsValidTimeStep(dt)) return attitudes;
  Eigen::Quaterniond q = NormalizeOrIdentity(start);
  WholeSequence span{samples};
  IntegrateGyroSpan<step>(q, span, dt, [&](std::size_t, const Eigen::Quaterniond& a) { attitudes.push_back(a); });
  return attitudes;
}

}  // namespace

QuaternionSequence IntegrateGyroSeriesEuler(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                            double dt) {
  return IntegrateSeries<IntegrateGyroEuler>(start, samples, dt);
}

QuaternionSequence IntegrateGyroSeriesRK4(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                          double dt) {
  return IntegrateSeries<IntegrateGyroRK4>(start, samples, dt);
}

SampleSequence YawPitchRollSeriesFromQuaternions(const QuaternionSequence& attitudes) {
  return MapEach<Eigen::Vector3d>(
      attitudes, [](const Eigen::Quaterniond& q) { return ToVector3(YawPitchRollFromQuaternion(q)); });
}

}  // namespace orvanta
