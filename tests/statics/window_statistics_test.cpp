// Window statistics: skipping of unusable samples, population variance,
// summation order and the index handling of the range variants.
#include "statics/window_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvanta::SampleSequence;
using Eigen::Vector3d;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

void ExpectVectorEq(const Vector3d& actual, const Vector3d& expected) {
  EXPECT_EQ(actual.x(), expected.x());
  EXPECT_EQ(actual.y(), expected.y());
  EXPECT_EQ(actual.z(), expected.z());
}

struct StatisticsCase {
  std::string name;
  SampleSequence samples;
  Vector3d mean;
  Vector3d variance;                // about the mean
  std::optional<double> meanNorm;   // left out where it is not a round number
};

TEST(WindowStatistics, WholeSequenceTable) {
  const std::vector<StatisticsCase> cases = {
      {"single sample", {{1, 2, 2}}, {1, 2, 2}, {0, 0, 0}, 3.0},
      {"population divisor", {{1, 0, 0}, {3, 0, 0}}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"NaN skips all axes", {{1, 0, 0}, {kNaN, 5, 5}, {3, 0, 0}}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"+inf skipped", {{1, 0, 0}, {0, kInf, 0}, {3, 0, 0}}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"-inf skipped", {{1, 0, 0}, {3, 0, 0}, {4, 4, -kInf}}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"every sample unusable", {{kNaN, 0, 0}, {0, kInf, 0}}, {0, 0, 0}, {0, 0, 0}, 0.0},
      {"empty", {}, {0, 0, 0}, {0, 0, 0}, 0.0},
      {"norms around a skipped sample", {{3, 4, 0}, {kNaN, 1, 1}, {0, 0, 7}}, {1.5, 2, 3.5}, {2.25, 4, 12.25}, 6.0},
      {"per-axis variance", {{1, -2, 10}, {3, 2, 10}, {2, 0, 10}, {2, 0, 10}}, {2, 0, 10}, {0.5, 2, 0}, {}},
      // Sums run in sequence order: (1e16 + 1) rounds back to 1e16, so a
      // reordered or compensated sum would not give these values.
      {"sequence order", {{1e16, 0, 0}, {1, 0, 0}, {-1e16, 0, 0}}, {0, 0, 0}, {2e32 / 3, 0, 0}, 2e16 / 3},
  };
  for (const StatisticsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3d mean = orvanta::ComputeMeanVector3(c.samples);
    ExpectVectorEq(mean, c.mean);
    ExpectVectorEq(orvanta::ComputeVarianceVector3(c.samples, mean), c.variance);
    if (c.meanNorm) {
      EXPECT_EQ(orvanta::ComputeMeanNorm(c.samples), *c.meanNorm);
    }
  }
}

// The norms are summed in sequence order, each norm as sqrt((x^2 + y^2) +
// z^2): with 1e16 among ones, every other order of either sum gives other
// bits (1e16 + 1 rounds back to 1e16, 1e16 + 2 does not).
TEST(WindowStatistics, MeanNormSumsInItsFixedOrder) {
  EXPECT_EQ(orvanta::ComputeMeanNorm({{1e16, 0, 0}, {1, 0, 0}, {1, 0, 0}}), 1e16 / 3);
  EXPECT_EQ(orvanta::ComputeMeanNorm({{1, 0, 0}, {1, 0, 0}, {1e16, 0, 0}}), (1e16 + 2) / 3);
  EXPECT_EQ(orvanta::ComputeMeanNorm({{1, 1, 1e8}}), std::sqrt(1e16 + 2));
  EXPECT_EQ(orvanta::ComputeMeanNorm({{1e8, 1, 1}}), 1e8);
  EXPECT_EQ(orvanta::ComputeMeanNorm({{1, 1e8, 1}}), 1e8);
}

TEST(WindowStatistics, VarianceWithNonFiniteMeanIsZero) {
  const SampleSequence samples = {{1, 0, 0}, {3, 0, 0}};
  ExpectVectorEq(orvanta::ComputeVarianceVector3(samples, {kNaN, 2, 0}), {0, 0, 0});
  ExpectVectorEq(orvanta::ComputeVarianceVector3(samples, {2, 0, kInf}), {0, 0, 0});
}

// x takes the values 1, 2, (unusable), 4, 8 at indices 0 to 4, so every set of
// visited usable samples has its own mean.
SampleSequence RangeFixture() { return {{1, 10, 0}, {2, 20, 0}, {kNaN, 0, 0}, {4, 40, 0}, {8, 80, 0}}; }

struct RangeCase {
  std::string name;
  std::int32_t start;
  std::int32_t length;
  double meanX;      // mean of x over the visited usable samples
  double varianceX;  // population variance of x about meanX
};

TEST(WindowStatistics, RangeVariantsVisitOnlyIndicesInsideTheSequence) {
  const std::vector<RangeCase> cases = {
      {"whole sequence", 0, 5, 3.75, 7.1875},
      {"inside, across the unusable sample", 1, 3, 3.0, 1.0},
      {"past the end", 3, 10, 6.0, 4.0},
      {"before the start", -2, 4, 1.5, 0.25},
      {"past both ends", -3, 100, 3.75, 7.1875},
      {"only the unusable sample", 2, 1, 0.0, 0.0},
      {"wholly beyond the end", 5, 3, 0.0, 0.0},
      {"wholly before the start", -5, 3, 0.0, 0.0},
      {"zero length", 1, 0, 0.0, 0.0},
      {"negative length", 3, -2, 0.0, 0.0},
      {"start + length beyond int32", kMaxInt, kMaxInt, 0.0, 0.0},
      {"most negative start", kMinInt, kMaxInt, 0.0, 0.0},
      {"longest length", -1, kMaxInt, 3.75, 7.1875},
  };
  const SampleSequence samples = RangeFixture();
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3d mean = orvanta::ComputeRangeMeanVector3(samples, c.start, c.length);
    ExpectVectorEq(mean, {c.meanX, 10 * c.meanX, 0});
    const Vector3d variance = orvanta::ComputeRangeVarianceVector3(samples, c.start, c.length, mean);
    ExpectVectorEq(variance, {c.varianceX, 100 * c.varianceX, 0});
  }
}

TEST(WindowStatistics, RangeOverWholeSequenceMatchesWholeSequenceForms) {
  const SampleSequence samples = {{0.1, -3.3, 9.7}, {0.7, kNaN, 1}, {-0.25, 1e-3, 9.81}, {1.0 / 3, 2.5, 9.79}};
  const Vector3d mean = orvanta::ComputeMeanVector3(samples);
  ExpectVectorEq(orvanta::ComputeRangeMeanVector3(samples, 0, 4), mean);
  ExpectVectorEq(orvanta::ComputeRangeVarianceVector3(samples, 0, 4, mean),
                 orvanta::ComputeVarianceVector3(samples, mean));
}

TEST(WindowStatistics, RangeVarianceTakesItsMeanUnchecked) {
  const SampleSequence samples = RangeFixture();
  const Vector3d variance = orvanta::ComputeRangeVarianceVector3(samples, 0, 2, {kNaN, 15, 0});
  EXPECT_TRUE(std::isnan(variance.x()));
  EXPECT_EQ(variance.y(), 25.0);
  // Nothing visited: zeros, whatever the mean.
  ExpectVectorEq(orvanta::ComputeRangeVarianceVector3(samples, 9, 2, {kNaN, kInf, 0}), {0, 0, 0});
}

// Readings near 1e4 with a spread of 1e-3: the two-pass variance stays
// accurate where a sum-of-squares formula would lose every digit.
TEST(WindowStatistics, LargeOffsetWindowKeepsItsVariance) {
  constexpr int kCount = 1998;  // a multiple of both patterns' lengths, 2 and 3
  SampleSequence samples;
  for (int i = 0; i < kCount; ++i) {
    samples.emplace_back(1e4 + ((i % 2 == 0) ? 1e-3 : -1e-3), -1e4, 1e4 + 0.5e-3 * (i % 3));
  }
  const Vector3d mean = orvanta::ComputeMeanVector3(samples);
  const Vector3d variance = orvanta::ComputeVarianceVector3(samples, mean);
  EXPECT_NEAR(variance.x(), 1e-6, 1e-13);
  EXPECT_EQ(variance.y(), 0.0);
  EXPECT_NEAR(variance.z(), 0.25e-6 * 2.0 / 3.0, 1e-13);
  const Vector3d rangeMean = orvanta::ComputeRangeMeanVector3(samples, 0, kCount);
  const Vector3d rangeVariance = orvanta::ComputeRangeVarianceVector3(samples, 0, kCount, rangeMean);
  EXPECT_NEAR(rangeVariance.x(), 1e-6, 1e-13);
  EXPECT_NEAR(rangeVariance.z(), 0.25e-6 * 2.0 / 3.0, 1e-13);
}

constexpr double kLargest = std::numeric_limits<double>::max();

struct ExtremeCase {
  std::string name;
  SampleSequence samples;
  Vector3d mean;
  Vector3d variance;
  double meanNorm;
};

// Finite samples near either end of the range give the exact results, where
// the plain sums overflow or lose their squares below the normal range. Powers
// of two keep the expected values exact.
TEST(WindowStatistics, ExtremeSamplesGiveTheirExactStatistics) {
  // d * d is 3.5000000000000013 times the smallest subnormal: rounded to 4 of
  // them before the sum, (4 + 4) / 3 would round to 3, where the exact 2/3 of
  // 7.0000000000000027 rounds to 2.
  const double d = 0x1.deeea11683f4ap-537;
  const std::vector<ExtremeCase> cases = {
      {"sum of x overflows, y and z keep their plain bits",
       {{1e308, 0.1, 2}, {1e308, 0.2, 3}},
       {1e308, 0.15000000000000002, 2.5},
       {0, 0.0025000000000000005, 0.25},
       1e308},
      {"mean of the largest doubles", {{kLargest, -kLargest, 0}, {kLargest, -kLargest, 0}, {kLargest, -kLargest, 0}},
       {kLargest, -kLargest, 0}, {0, 0, 0}, std::numeric_limits<double>::infinity()},
      // Deviations -2^510 (three times) and 3 * 2^510: the last square
      // overflows, the variance 3 * 2^1020 does not.
      {"a square overflows, the variance does not",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0x1p512, 0, 0}},
       {0x1p510, 0, 0},
       {0x1.8p1021, 0, 0},
       0x1p510},
      {"variance beyond the largest double", {{kLargest, 0, 0}, {-kLargest, 0, 0}}, {0, 0, 0}, {kInf, 0, 0}, kLargest},
      {"lengths whose squares overflow", {{0x3p600, 0x4p600, 0}, {0x3p600, 0x4p600, 0x1p500}},
       {0x3p600, 0x4p600, 0x1p499}, {0, 0, 0x1p998}, 0x5p600},
      {"lengths whose squares underflow", {{0x3p-600, 0x4p-600, 0}, {0x3p-600, 0x4p-600, 0x1p-700}},
       {0x3p-600, 0x4p-600, 0x1p-701}, {0, 0, 0}, 0x5p-600},
      {"subnormal length", {{0x3p-1074, 0, 0x4p-1074}}, {0x3p-1074, 0, 0x4p-1074}, {0, 0, 0}, 0x5p-1074},
      {"subnormal variance rounds once", {{d, 0, 0}, {-d, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {0x2p-1074, 0, 0},
       2 * d / 3},
  };
  for (const ExtremeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3d mean = orvanta::ComputeMeanVector3(c.samples);
    ExpectVectorEq(mean, c.mean);
    ExpectVectorEq(orvanta::ComputeVarianceVector3(c.samples, mean), c.variance);
    ExpectVectorEq(orvanta::ComputeRangeVarianceVector3(c.samples, 0, static_cast<std::int32_t>(c.samples.size()),
                                                        orvanta::ComputeRangeMeanVector3(c.samples, 0, 100)),
                   c.variance);
    EXPECT_EQ(orvanta::ComputeMeanNorm(c.samples), c.meanNorm);
  }
}

// Lengths above the largest double still average to a finite mean norm when
// the mean is in range.
TEST(WindowStatistics, MeanNormOfLengthsBeyondTheRange) {
  // The length of (M, M, 0) is sqrt(2) * M, beyond the largest double M.
  EXPECT_DOUBLE_EQ(orvanta::ComputeMeanNorm({{kLargest, kLargest, 0}, {0, 0, 0}, {0, 0, 0}}),
                   std::sqrt(2.0) / 3 * kLargest);
  EXPECT_EQ(orvanta::ComputeMeanNorm({{kLargest, kLargest, 0}, {kLargest, 0, kLargest}}), kInf);
}

}  // namespace
