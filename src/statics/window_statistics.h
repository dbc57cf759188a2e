// Descriptive statistics over a window of three-axis samples: mean vector,
// per-axis population variance and mean Euclidean norm.
//
// A sample with a non-finite component is unusable and skipped on all three
// axes. Sums run in sequence order from 0.0, with one division by the count of
// usable samples at the end, so that every result is reproducible bit for
// bit; no usable sample gives zeros. Results are in the unit of the samples
// (variance: its square). Nothing here allocates or throws.
//
// Finite samples give finite results across the whole range of doubles: an
// axis whose sum overflows, and a sum of squares that overflows or falls near
// the subnormal range, is computed once more with its terms scaled by a power
// of two. The rescaled pass runs only where the plain one lost bits, and
// gives the plain bits wherever it did not, so ordinary windows keep the
// results of the plain sums. A variance or mean norm is +inf only when its
// exact value exceeds the largest double (samples beyond about 1e154 apart,
// or lengths beyond about 1.8e308); a mean never is.
#pragma once

#include <Eigen/Core>
#include <cstdint>

#include "interface/sequences.h"

namespace orvanta {

// Mean of the usable samples of the whole sequence; (0, 0, 0) when there is
// none.
Eigen::Vector3d ComputeMeanVector3(const SampleSequence& samples);

// Per-axis population variance (sum of squared deviations from `mean` divided
// by the number of usable samples N, not N - 1) of the whole sequence.
// (0, 0, 0) when the sequence is empty, when any component of `mean` is
// non-finite, or when no sample is usable. Pass the result of
// ComputeMeanVector3 for the two-pass variance.
Eigen::Vector3d ComputeVarianceVector3(const SampleSequence& samples, const Eigen::Vector3d& mean);

// Mean of sqrt((x*x + y*y) + z*z) over the usable samples (Vector3Length);
// 0.0 when there is none.
double ComputeMeanNorm(const SampleSequence& samples);

// Mean over the indices start, start + 1, ..., start + length - 1. Indices
// below 0 or at or beyond samples.size() are skipped (the range may run past
// either end); length <= 0 visits nothing. (0, 0, 0) when no usable sample was
// visited.
Eigen::Vector3d ComputeRangeMeanVector3(const SampleSequence& samples, std::int32_t start, std::int32_t length);

// Population variance over the same range as ComputeRangeMeanVector3, about
// `mean`, which is taken as given: unlike ComputeVarianceVector3 it is not
// tested for finiteness. (0, 0, 0) when no usable sample was visited.
Eigen::Vector3d ComputeRangeVarianceVector3(const SampleSequence& samples, std::int32_t start, std::int32_t length,
                                            const Eigen::Vector3d& mean);

}  // namespace orvanta
