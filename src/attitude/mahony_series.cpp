/*
 * Runs the filter over paired recordings and collects the state after each pair. RunMahonySeries
 * checks its input, normalises the start, and lets WithMahonyLaw choose one of four compiled loops
 * whose sink appends to the result. The adaptive variant is the same run with changed parameters
 * and a zero integral, reduced to its attitudes at the end.
 */
#include "attitude/mahony_series.h"

#include "attitude/gyro_step.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// Two whole sequences of equal length as the span of RunMahonySpan.
struct SequencePairs {
  // Holds references, so both sequences must outlive the span. The length comes from gyro alone,
  // and acc is indexed without a check, which is why RunMahonySeries compares the lengths first.
  const SampleSequence& gyro;
  const SampleSequence& acc;
  std::size_t size() const { return gyro.size(); }
  const Eigen::Vector3d& Sample(std::size_t i) const { return gyro[i]; }
  const Eigen::Vector3d& PairedSample(std::size_t i) const { return acc[i]; }
};

}  // namespace

MahonyStateSequence RunMahonySeries(const MahonyState& start, const SampleSequence& gyro, const SampleSequence& acc,
                                    double dt, const MahonyParameters& params) {
  MahonyStateSequence states;
  if (gyro.size() != acc.size() || !IsValidTimeStep(dt)) return states;
  states.reserve(gyro.size());
  MahonyState state = MahonySeriesStart(start);
  SequencePairs pairs{gyro, acc};
  // The two choices arrive as objects of distinct types, so decltype can turn them into template
  // arguments. The sink ignores the index because pairs come in order and push_back keeps that
  // order.
  WithMahonyLaw(params, [&](auto adaptive, auto integrates) {
    RunMahonySpan<decltype(adaptive)::value, decltype(integrates)::value>(
        state, pairs, dt, params, [&](std::size_t, const MahonyStateValues& s) { states.push_back(StateOf(s)); });
  });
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
