#include "statics/window_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interface/finite.h"
#include "statics/vector_norm.h"

namespace orvanta {

namespace {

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

// Calls visit(sample) for every usable sample in [span.begin, span.end), in
// sequence order, and returns how many there were: the one place where the
// statistics skip unusable samples.
template <class Visit>
std::uint64_t ForEachUsable(const SampleSequence& samples, IndexSpan span, Visit visit) {
  std::uint64_t count = 0;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const Eigen::Vector3d& s = samples[i];
    if (!IsFiniteSample(s)) continue;
    visit(s);
    ++count;
  }
  return count;
}

constexpr double kLargest = std::numeric_limits<double>::max();

// A sum of finite values is non-finite only when it overflowed. Summed again
// with every value scaled by 2^-64 (exact, except for values below 2^-958,
// which lie far beneath the rounding of such a sum), up to 2^64 of them stay
// finite; the quotient by the count is scaled back.
constexpr double kSumDownScale = 0x1p-64;
constexpr double kSumUpScale = 0x1p64;

// The mean of a sum of finite values lies between their smallest and largest,
// so a rescaled mean that rounds past the largest double is that double.
double MeanOfRescaledSum(double scaledSum, double n) {
  return std::clamp((scaledSum / n) * kSumUpScale, -kLargest, kLargest);
}

// Mean of the usable samples in [span.begin, span.end), summed in order. An
// axis whose sum overflows is summed again rescaled; the others, and every
// axis of ordinary samples, keep the bits of the plain sum.
Eigen::Vector3d MeanOver(const SampleSequence& samples, IndexSpan span) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  const std::uint64_t count = ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    sum.x() += s.x();
    sum.y() += s.y();
    sum.z() += s.z();
  });
  if (count == 0) return Eigen::Vector3d::Zero();
  const double n = static_cast<double>(count);
  Eigen::Vector3d mean(sum.x() / n, sum.y() / n, sum.z() / n);
  if (IsFiniteSample(sum)) return mean;
  Eigen::Vector3d scaled = Eigen::Vector3d::Zero();
  ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    scaled.x() += s.x() * kSumDownScale;
    scaled.y() += s.y() * kSumDownScale;
    scaled.z() += s.z() * kSumDownScale;
  });
  for (int axis = 0; axis < 3; ++axis) {
    if (!IsFinite(sum[axis])) mean[axis] = MeanOfRescaledSum(scaled[axis], n);
  }
  return mean;
}

// The plain sum of squared deviations is exact to its roundings while it stays
// below the largest double and no square falls below the normal range; a sum
// under 2^-968 may hold such squares (a sum of 0 does not: its squares, each
// at most half the smallest subnormal, make a variance that rounds to 0).
// Such an axis is summed again with its deviations scaled by a power of two,
// which gives the plain sum's bits wherever the plain sum lost nothing:
// - after an overflow, sample and mean are scaled by 2^-540 before they are
//   subtracted (their difference may exceed the largest double), so that the
//   squares of deviations below 2^485 sum to a finite value for any count
//   below 2^53; the quotient is scaled back by 2^540 twice (the first
//   product is exact);
// - below 2^-968 every deviation is below 2^-484; the plain deviations scaled
//   by 2^500 have squares in the normal range, and the quotient is scaled
//   back by 2^-1000 in one rounding.
constexpr double kSmallSumOfSquares = 0x1p-968;
constexpr double kDeviationDownScale = 0x1p-540;
constexpr double kDeviationDownUndo = 0x1p540;
constexpr double kDeviationUpScale = 0x1p500;
constexpr double kSquareUpUndo = 0x1p-1000;

enum class Rescaling { kNone, kDown, kUp };

// A mean that is not finite (the range form takes it unchecked) keeps the
// plain result.
Rescaling RescalingFor(double sumOfSquares, double mean) {
  if (!IsFinite(mean)) return Rescaling::kNone;
  if (sumOfSquares > kLargest) return Rescaling::kDown;
  if (sumOfSquares > 0.0 && sumOfSquares < kSmallSumOfSquares) return Rescaling::kUp;
  return Rescaling::kNone;
}

double ScaledDeviation(double component, double mean, Rescaling rescaling) {
  if (rescaling == Rescaling::kDown) return component * kDeviationDownScale - mean * kDeviationDownScale;
  return (component - mean) * kDeviationUpScale;
}

double UndoScaling(double scaledVariance, Rescaling rescaling) {
  if (rescaling == Rescaling::kDown) return (scaledVariance * kDeviationDownUndo) * kDeviationDownUndo;
  return scaledVariance * kSquareUpUndo;
}

// Population variance about mean of the usable samples in the span. +inf on
// an axis only when its exact variance exceeds the largest double.
Eigen::Vector3d VarianceOver(const SampleSequence& samples, IndexSpan span, const Eigen::Vector3d& mean) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  const std::uint64_t count = ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    const double dx = s.x() - mean.x();
    const double dy = s.y() - mean.y();
    const double dz = s.z() - mean.z();
    sum.x() += dx * dx;
    sum.y() += dy * dy;
    sum.z() += dz * dz;
  });
  if (count == 0) return Eigen::Vector3d::Zero();
  const double n = static_cast<double>(count);
  Eigen::Vector3d variance(sum.x() / n, sum.y() / n, sum.z() / n);
  const Rescaling rescaling[3] = {RescalingFor(sum.x(), mean.x()), RescalingFor(sum.y(), mean.y()),
                                  RescalingFor(sum.z(), mean.z())};
  if (rescaling[0] == Rescaling::kNone && rescaling[1] == Rescaling::kNone && rescaling[2] == Rescaling::kNone) {
    return variance;
  }
  Eigen::Vector3d scaled = Eigen::Vector3d::Zero();
  ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    for (int axis = 0; axis < 3; ++axis) {
      const double d = ScaledDeviation(s[axis], mean[axis], rescaling[axis]);
      scaled[axis] += d * d;
    }
  });
  for (int axis = 0; axis < 3; ++axis) {
    if (rescaling[axis] != Rescaling::kNone) variance[axis] = UndoScaling(scaled[axis] / n, rescaling[axis]);
  }
  return variance;
}

// Mean of the lengths of the usable samples. The plain pass notes, without a
// branch, whether a sum of squares left the normal range; only then are the
// lengths taken again rescaled (Vector3Length), and a sum of lengths that
// overflows is summed from samples scaled by 2^-64, whose lengths are the
// plain ones scaled by 2^-64.
double MeanNormOver(const SampleSequence& samples, IndexSpan span) {
  double sum = 0.0;
  bool outOfRange = false;
  const std::uint64_t count = ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    const double sumOfSquares = (s.x() * s.x() + s.y() * s.y()) + s.z() * s.z();
    outOfRange |= !detail::IsNormalSumOfSquares(sumOfSquares);
    sum += std::sqrt(sumOfSquares);
  });
  if (count == 0) return 0.0;
  const double n = static_cast<double>(count);
  if (!outOfRange) return sum / n;
  sum = 0.0;
  ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) { sum += Vector3Length(s.x(), s.y(), s.z()); });
  if (IsFinite(sum)) return sum / n;
  double scaled = 0.0;
  ForEachUsable(samples, span, [&](const Eigen::Vector3d& s) {
    scaled += Vector3Length(s.x() * kSumDownScale, s.y() * kSumDownScale, s.z() * kSumDownScale);
  });
  return (scaled / n) * kSumUpScale;
}

IndexSpan Whole(const SampleSequence& samples) { return IndexSpan{0, samples.size()}; }

}  // namespace

Eigen::Vector3d ComputeMeanVector3(const SampleSequence& samples) { return MeanOver(samples, Whole(samples)); }

Eigen::Vector3d ComputeVarianceVector3(const SampleSequence& samples, const Eigen::Vector3d& mean) {
  if (samples.empty() || !IsFiniteSample(mean)) return Eigen::Vector3d::Zero();
  return VarianceOver(samples, Whole(samples), mean);
}

double ComputeMeanNorm(const SampleSequence& samples) { return MeanNormOver(samples, Whole(samples)); }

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
