// The Mahony filter over a recording: one MahonyStep per gyroscope and
// accelerometer pair, the state (attitude and integral error) carried from
// each pair to the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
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

// The series that call something between their steps (the adaptive gain,
// the angles' conversion) step through their pairs in groups of this many.
inline constexpr std::size_t kMahonyGroup = 8;
// The group of the others: the whole span.
inline constexpr std::size_t kWholeSpan = std::numeric_limits<std::size_t>::max();

// The recurrence of the filter over one span of pairs, continuing from
// state and leaving in it the state after the span's last pair. The span has
// size(), Sample(i) (the gyroscope sample of pair i, rad/s) and
// PairedSample(i) (its accelerometer sample, m/s^2); pair i is read before
// sink(i, s) receives s, the state after it (MahonyStateValues), pairs in
// order, and groupDone(end) is called once the pairs before end have been
// through sink, after every group of `group` pairs (kMahonyGroup, or
// kWholeSpan for a span in one group; adaptive needs kMahonyGroup) and after
// the last;
// dt (s) is valid (IsValidTimeStep). The series exports run it block after
// block (SeriesBlock, interface/series_blocks.h), so that long recordings
// stream. adaptive and integrates must be those of params (WithMahonyLaw).
// The step is inlined into the loop, and the whole span into its caller, so
// that the sink and groupDone are too.
//
// Every vector register is the caller's to save across a call, so a call
// inside the loop of steps, however rare, makes the compiler keep the
// filter's state in memory across the whole loop: a store and a load on the
// dependency chain of every step. The state therefore lives in a local of
// each group's loop, which holds no call but for the rare rescaling of a
// normalisation, and passes through `state` between groups, where the calls
// go: groupDone (the angle forms convert their attitudes there) and, before
// the group, the adaptive gains of its accelerometer samples, which depend on
// nothing else and call the logistic in a transition band. The gains are
// AdaptiveProportionalGain of the same norms the step would take.
template <std::size_t group, bool adaptive, bool integrates, class Span, class Sink, class GroupDone>
[[gnu::always_inline]] inline void RunMahonySpan(MahonyState& state, Span& span, double dt,
                                                 const MahonyParameters& params, Sink&& sink,
                                                 GroupDone&& groupDone) {
  static_assert(group == kMahonyGroup || (group == kWholeSpan && !adaptive));
  for (std::size_t first = 0, length = 0; first < span.size(); first += length) {
    length = std::min(group, span.size() - first);
    double gains[adaptive ? kMahonyGroup : 1];  // read by the adaptive law only
    if constexpr (adaptive) {
      for (std::size_t j = 0; j < length; ++j) {
        gains[j] = AdaptiveProportionalGain(mahony_detail::AccelerometerNorm(span.PairedSample(first + j)), params);
      }
    }
    MahonyStateValues current = ValuesOf(state);
    for (std::size_t j = 0; j < length; ++j) {
      const auto gainOf = [&](double) { return adaptive ? gains[j] : params.kp; };
      current = MahonyStepWithGain<integrates>(current, span.Sample(first + j), span.PairedSample(first + j), dt,
                                               params, gainOf);
      sink(first + j, current);
    }
    state = StateOf(current);
    groupDone(first + length);
  }
}

}  // namespace orvanta
