// The Mahony filter over a recording: one MahonyStep per gyroscope and
// accelerometer pair, the state (attitude and integral error) carried from
// each pair to the next.
#pragma once

#include <cstddef>
#include <type_traits>

#include "attitude/mahony_step.h"

namespace orvanta {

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

// The recurrence of the filter over one span of pairs, continuing from
// state and leaving in it the state after the span's last pair. The span has
// size(), Sample(i) (the gyroscope sample of pair i, rad/s) and
// PairedSample(i) (its accelerometer sample, m/s^2); pair i is read before
// sink(i, s) receives s, the state after it (MahonyStateValues), pairs in
// order. The series exports run it block after block (SeriesBlock,
// interface/series_blocks.h), so that long recordings stream. adaptive and integrates must be those of params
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
