/*
 * Reduces three-axis samples to means, variances and a mean length with plain running sums. The
 * whole-sequence and range functions share the same two loops, each handing over an IndexSpan that
 * says what to visit. Variance takes its mean from the caller, so the mean over the same samples
 * has to be computed first.
 */
#include "statics/window_statistics.h"

#include <algorithm>
#include <cmath>

#include "interface/finite.h"

namespace orvanta {

namespace {

// Mean and variance loops share this test, so over one span they skip the same samples and divide
// by the same count.
bool IsUsable(const Eigen::Vector3d& sample) { return IsFiniteVector3Values(sample.x(), sample.y(), sample.z()); }

// Indices [begin, end) of the sequence that a range start, length covers. The
// bounds are formed in 64 bits, so start + length never overflows, and clamped
// to the sequence, which skips exactly the indices outside it.
struct IndexSpan {
  // The defaults form an empty span, over which the loops do nothing and return zeros.
  std::size_t begin = 0;
  std::size_t end = 0;
};

// With size 10, start -2 and length 5, first is 0 and last is 3, so indices 0, 1 and 2 remain.
IndexSpan ClampRange(std::size_t size, std::int32_t start, std::int32_t length) {
  if (length <= 0) return {};
  const std::int64_t first = std::max<std::int64_t>(start, 0);
  const std::int64_t last = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(length);
  // Catches ranges ending at or before index 0, such as start -5 with length 3, where last is -2.
  // Cast to size_t, that negative value would become huge and the span would reach the end of the
  // sequence.
  if (last <= first) return {};
  const std::size_t begin = static_cast<std::size_t>(first);
  const std::size_t end = std::min(static_cast<std::size_t>(last), size);
  // A start beyond the sequence leaves begin above end: size 4, start 6 and length 2 give 6 and 4,
  // hence the empty span.
  return begin < end ? IndexSpan{begin, end} : IndexSpan{};
}

// Mean of the usable samples in [span.begin, span.end), summed in order.
Eigen::Vector3d MeanOver(const SampleSequence& samples, IndexSpan span) {
  double sumX = 0.0;
  double sumY = 0.0;
  double sumZ = 0.0;
  std::uint64_t count = 0;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const Eigen::Vector3d& s = samples[i];
    if (!IsUsable(s)) continue;
    sumX += s.x();
    sumY += s.y();
    sumZ += s.z();
    ++count;
  }
  // Avoids 0 / 0, which would return NaN instead of zeros.
  if (count == 0) return Eigen::Vector3d::Zero();
  const double n = static_cast<double>(count);
  return Eigen::Vector3d(sumX / n, sumY / n, sumZ / n);
}

// Population variance about mean of the usable samples in the span.
Eigen::Vector3d VarianceOver(const SampleSequence& samples, IndexSpan span, const Eigen::Vector3d& mean) {
  double sumX = 0.0;
  double sumY = 0.0;
  double sumZ = 0.0;
  std::uint64_t count = 0;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const Eigen::Vector3d& s = samples[i];
    if (!IsUsable(s)) continue;
    // The result depends on the mean passed in: x values 1 and 3 give 1 about their own mean 2,
    // but (1 + 9) / 2 = 5 about 0.
    const double dx = s.x() - mean.x();
    const double dy = s.y() - mean.y();
    const double dz = s.z() - mean.z();
    sumX += dx * dx;
    sumY += dy * dy;
    sumZ += dz * dz;
    ++count;
  }
  if (count == 0) return Eigen::Vector3d::Zero();
  const double n = static_cast<double>(count);
  return Eigen::Vector3d(sumX / n, sumY / n, sumZ / n);
}

IndexSpan Whole(const SampleSequence& samples) { return IndexSpan{0, samples.size()}; }

}  // namespace

Eigen::Vector3d ComputeMeanVector3(const SampleSequence& samples) { return MeanOver(samples, Whole(samples)); }

Eigen::Vector3d ComputeVarianceVector3(const SampleSequence& samples, const Eigen::Vector3d& mean) {
  // Without the test, a NaN in mean would spread through the sum of that axis.
  if (samples.empty() || !IsUsable(mean)) return Eigen::Vector3d::Zero();
  return VarianceOver(samples, Whole(samples), mean);
}

// Takes the root per sample before averaging: (3, 4, 0) and (0, 0, 1) give (5 + 1) / 2 = 3.
double ComputeMeanNorm(const SampleSequence& samples) {
  double sum = 0.0;
  std::uint64_t count = 0;
  for (const Eigen::Vector3d& s : samples) {
    if (!IsUsable(s)) continue;
    sum += std::sqrt((s.x() * s.x() + s.y() * s.y()) + s.z() * s.z());
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

Eigen::Vector3d ComputeRangeMeanVector3(const SampleSequence& samples, std::int32_t start, std::int32_t length) {
  return MeanOver(samples, ClampRange(samples.size(), start, length));
}

// For a true variance, mean must come from ComputeRangeMeanVector3 with the same start and length.
// A non-finite component of it makes that axis of the result non-finite once a usable sample is
// visited.
Eigen::Vector3d ComputeRangeVarianceVector3(const SampleSequence& samples, std::int32_t start, std::int32_t length,
                                            const Eigen::Vector3d& mean) {
  return VarianceOver(samples, ClampRange(samples.size(), start, length), mean);
}

}  // namespace orvanta
