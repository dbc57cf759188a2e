#include "attitude/mahony_series.h"

#include "attitude/gyro_step.h"
#include "orientation/quaternion.h"

namespace orvanta {

MahonyStateSequence RunMahonySeries(const MahonyState& start, const SampleSequence& gyro, const SampleSequence& acc,
                                    double dt, const MahonyParameters& params) {
  MahonyStateSequence states;
  if (gyro.size() != acc.size() || !IsValidTimeStep(dt)) return states;
  states.reserve(gyro.size());
  MahonyState state = start;
  state.attitude = NormalizeOrIdentity(start.attitude);
  for (std::size_t i = 0; i < gyro.size(); ++i) {
    state = MahonyStep(state, gyro[i], acc[i], dt, params);
    states.push_back(state);
  }
  return states;
}

QuaternionSequence RunAdaptiveMahonySeries(const Eigen::Quaterniond& attitude, const SampleSequence& gyro,
                                           const SampleSequence& acc, double dt, const MahonyParameters& params) {
  MahonyParameters adaptive = params;
  adaptive.adaptive = true;
  MahonyState start;
  start.attitude = NormalizeOrIdentity(attitude);
  start.integralError = Eigen::Vector3d::Zero();
  return AttitudesOf(RunMahonySeries(start, gyro, acc, dt, adaptive));
}

QuaternionSequence AttitudesOf(const MahonyStateSequence& states) {
  return MapEach<Eigen::Quaterniond>(states, [](const MahonyState& s) { return s.attitude; });
}

}  // namespace orvanta
