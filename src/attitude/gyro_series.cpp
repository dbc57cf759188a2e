#include "attitude/gyro_series.h"

#include "attitude/gyro_step.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta {
namespace {

template <class Step>
QuaternionSequence IntegrateSeries(const Eigen::Quaterniond& start, const SampleSequence& samples, double dt,
                                   Step step) {
  QuaternionSequence attitudes;
  attitudes.reserve(samples.size());
  if (!IsValidTimeStep(dt)) return attitudes;
  Eigen::Quaterniond q = NormalizeOrIdentity(start);
  for (const Eigen::Vector3d& omega : samples) {
    q = step(q, omega, dt);
    attitudes.push_back(q);
  }
  return attitudes;
}

}  // namespace

QuaternionSequence IntegrateGyroSeriesEuler(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                            double dt) {
  return IntegrateSeries(start, samples, dt, IntegrateGyroEuler);
}

QuaternionSequence IntegrateGyroSeriesRK4(const Eigen::Quaterniond& start, const SampleSequence& samples,
                                          double dt) {
  return IntegrateSeries(start, samples, dt, IntegrateGyroRK4);
}

SampleSequence YawPitchRollSeriesFromQuaternions(const QuaternionSequence& attitudes) {
  return MapEach<Eigen::Vector3d>(
      attitudes, [](const Eigen::Quaterniond& q) { return ToVector3(YawPitchRollFromQuaternion(q)); });
}

}  // namespace orvanta
