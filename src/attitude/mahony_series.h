// The Mahony filter over a recording: one MahonyStep per gyroscope and
// accelerometer pair, the state (attitude and integral error) carried from
// each pair to the next.
#pragma once

#include <Eigen/Geometry>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "attitude/mahony_step.h"
#include "interface/sequences.h"
#include "orientation/quaternion.h"

namespace orvanta {

using MahonyStateSequence = std::vector<MahonyState>;

// Entry i is the state after pair i (gyro[i] in rad/s, acc[i] in m/s^2, body
// axes) over dt seconds, starting from start with its attitude normalised
// (MahonySeriesStart); the start is not an entry. Sequences of different
// lengths, or dt not finite or <= 0, give an empty result; otherwise it is
// reserved once to the number of pairs.
MahonyStateSequence RunMahonySeries(const MahonyState& start, const SampleSequence& gyro, const SampleSequence& acc,
                                    double dt, const MahonyParameters& params);

// The attitudes of RunMahonySeries from NormalizeOrIdentity(attitude) and a
// zero integral error, with the adaptive gain law forced on (on a copy of
// params).
QuaternionSequence RunAdaptiveMahonySeries(const Eigen::Quaterniond& attitude, const SampleSequence& gyro,
                                           const SampleSequence& acc, double dt, const MahonyParameters& params);

// The attitude of every state, in order, reserved once.
QuaternionSequence AttitudesOf(const MahonyStateSequence& states);

// The state RunMahonySeries steps from first: start with its attitude
// normalised (NormalizeOrIdentity), the integral error as given.
inline MahonyState MahonySeriesStart(const MahonyState& start) {
  return MahonyState{NormalizeOrIdentity(start.attitude), start.integralError};
}

// Calls visit(std::bool_constant<adaptive>{}, std::bool_constant<integrates>{})
// with the gain law and the integral test of params (adaptive =
// params.adaptive, integrates = IntegratesError(params.ki)), so that a series
// chooses them once and runs RunMahonySpan<adaptive, integrates> with them.
template <class Visit>
decltype(auto) WithMahonyLaw(const MahonyParameters& params, Visit&& visit) {
  using Yes = std::true_type;
  using No = std::false_type;
  const bool integrates = IntegratesError(params.ki);
  if (params.adaptive) return integrates ? visit(Yes{}, Yes{}) : visit(Yes{}, No{});
  return integrates ? visit(No{}, Yes{}) : visit(No{}, No{});
}

// The recurrence of RunMahonySeries over one span of pairs, continuing from
// state and leaving in it the state after the span's last pair. The span has
// size(), Sample(i) (the gyroscope sample of pair i, rad/s) and
// PairedSample(i) (its accelerometer sample, m/s^2); pair i is read before
// sink(i, s) receives s, the state after it (MahonyStateValues), pairs in
// order. RunMahonySeries runs it over its whole sequences; a series export
// runs it block after block (SeriesBlock, interface/series_blocks.h), so that
// long recordings stream. adaptive and integrates must be those of params
// (WithMahonyLaw). The state lives in a local through the loop, where it stays
// in registers, and the step is inlined into it; the whole span is inlined
// into its caller, so that the sink is too.
template <bool adaptive, bool integrates, class Span, class Sink>
[[gnu::always_inline]] inline void RunMahonySpan(MahonyState& state, Span& span, double dt,
                                                 const MahonyParameters& params, Sink&& sink) {
  MahonyStateValues current = ValuesOf(state);
  for (std::size_t i = 0; i < span.size(); ++i) {
    current = MahonyStepValues<adaptive, integrates>(current, span.Sample(i), span.PairedSample(i), dt, params);
    sink(i, current);
  }
  state = StateOf(current);
}

}  // namespace orvanta
