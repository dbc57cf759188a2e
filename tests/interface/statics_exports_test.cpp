// The static-analysis exports through the public C header.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "orvanta.h"
#include "support/data_files.h"

namespace {

// Checks the window statistics, the stillness verdict and the initial attitude on arrays of x, y,
// z doubles, from small tables with exact answers to a recorded rest phase. Outputs mostly start
// at marker values, so a written zero can be told from no write. The return values differ in
// meaning: the verdict export returns 1 even for a window that is not still, while the attitude
// export returns 0 when the window yields no attitude. The attitude results are checked through
// the rotation, gravity and angle exports.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// No case expects this value as a result, and a double holds it exactly, so equality with it shows
// an untouched output.
constexpr double kSentinel = -12345.0;

using Triplets = std::vector<double>;  // x0, y0, z0, x1, ...

// The exports take the number of samples, not of doubles, so six doubles give a count of 2.
int32_t Count(const Triplets& samples) { return static_cast<int32_t>(samples.size() / 3); }

// meanNorm is the average of the sample lengths, not the length of the mean vector.
struct StatisticsCase {
  std::string name;
  Triplets samples;
  std::array<double, 3> mean;
  std::array<double, 3> variance;
  double meanNorm;
};

// Samples 1 and 3 have mean 2 and variance ((1-2)² + (3-2)²) / 2 = 1, which fixes the divisor at
// n; n - 1 would give 2. One non-finite component drops the whole sample, so its finite components
// do not count either. With no usable sample left the calls still return 1 and write zeros.
TEST(StaticsExports, StatisticsTable) {
  const std::vector<StatisticsCase> cases = {
      {"single sample", {1, 2, 2}, {1, 2, 2}, {0, 0, 0}, 3.0},
      {"population divisor", {1, 0, 0, 3, 0, 0}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"NaN skips all axes", {1, 0, 0, kNaN, 5, 5, 3, 0, 0}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"infinity skips all axes", {1, 0, 0, 3, 0, 0, 7, -kInf, 7}, {2, 0, 0}, {1, 0, 0}, 2.0},
      {"every sample unusable", {kNaN, 0, 0, 0, kInf, 0}, {0, 0, 0}, {0, 0, 0}, 0.0},
  };
  for (const StatisticsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<double, 3> mean = {kSentinel, kSentinel, kSentinel};
    std::array<double, 3> variance = mean;
    double meanNorm = kSentinel;
    ASSERT_EQ(GetMeanVector3(c.samples.data(), Count(c.samples), mean.data()), 1);
    ASSERT_EQ(GetVarianceVector3(c.samples.data(), Count(c.samples), variance.data()), 1);
    ASSERT_EQ(GetMeanNorm(c.samples.data(), Count(c.samples), &meanNorm), 1);
    EXPECT_EQ(mean, c.mean);
    EXPECT_EQ(variance, c.variance);
    EXPECT_EQ(meanNorm, c.meanNorm);
  }
}

// Null pointers and counts below 1 fail and leave every output as it was.
TEST(StaticsExports, ArgumentFailuresLeaveOutputsUntouched) {
  const Triplets acc = {0, 0, 9.8, 0, 0, 9.8};
  // Four elements, so the same buffer serves the three-element vectors and the quaternion.
  const std::array<double, 4> untouched = {kSentinel, kSentinel, kSentinel, kSentinel};
  std::array<double, 4> out = untouched;
  double meanNorm = kSentinel;
  int32_t flag = -7;
  for (const int32_t count : {0, -5}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(GetMeanVector3(acc.data(), count, out.data()), 0);
    EXPECT_EQ(GetVarianceVector3(acc.data(), count, out.data()), 0);
    EXPECT_EQ(GetMeanNorm(acc.data(), count, &meanNorm), 0);
    EXPECT_EQ(IsStableAccWindow(acc.data(), count, 1.0, 9.0, 10.5, &flag), 0);
    EXPECT_EQ(GetInitialQuaternionFromAcc(acc.data(), count, 1.0, 9.0, 10.5, out.data()), 0);
  }
  EXPECT_EQ(GetMeanVector3(nullptr, 2, out.data()), 0);
  EXPECT_EQ(GetVarianceVector3(nullptr, 2, out.data()), 0);
  EXPECT_EQ(GetMeanNorm(nullptr, 2, &meanNorm), 0);
  EXPECT_EQ(IsStableAccWindow(nullptr, 2, 1.0, 9.0, 10.5, &flag), 0);
  EXPECT_EQ(GetInitialQuaternionFromAcc(nullptr, 2, 1.0, 9.0, 10.5, out.data()), 0);
  // Checked once after all the failing calls, so a write by any of them shows up here.
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(meanNorm, kSentinel);
  EXPECT_EQ(flag, -7);
  EXPECT_EQ(GetMeanVector3(acc.data(), 2, nullptr), 0);
  EXPECT_EQ(GetVarianceVector3(acc.data(), 2, nullptr), 0);
  EXPECT_EQ(GetMeanNorm(acc.data(), 2, nullptr), 0);
  EXPECT_EQ(IsStableAccWindow(acc.data(), 2, 1.0, 9.0, 10.5, nullptr), 0);
  EXPECT_EQ(GetInitialQuaternionFromAcc(acc.data(), 2, 1.0, 9.0, 10.5, nullptr), 0);
}

// Tiny variations ride on an offset of 1e4. Squares near 1e8 have a spacing of about 1.5e-8 in
// double, so subtracting the squared mean from the mean square would miss the 1e-13 tolerance.
TEST(StaticsExports, LargeOffsetWindowKeepsItsVariance) {
  Triplets samples;
  // 1998 divides by 2 and by 3, so each offset occurs equally often: x varies by ±1e-3, variance
  // 1e-6, and z takes steps of 0, 1 and 2 times 0.5e-3, variance (0.5e-3)² * 2/3.
  for (int i = 0; i < 1998; ++i) {
    samples.insert(samples.end(), {1e4 + ((i % 2 == 0) ? 1e-3 : -1e-3), 1e4, -1e4 + 0.5e-3 * (i % 3)});
  }
  std::array<double, 3> variance{};
  ASSERT_EQ(GetVarianceVector3(samples.data(), Count(samples), variance.data()), 1);
  EXPECT_NEAR(variance[0], 1e-6, 1e-13);
  EXPECT_EQ(variance[1], 0.0);
  EXPECT_NEAR(variance[2], 0.25e-6 * 2.0 / 3.0, 1e-13);
}

// Input must be read before the result overwrites it. The length of (1, 2, 2) is 3, which replaces
// x and leaves y and z alone.
TEST(StaticsExports, OutputMayBeTheInputArray) {
  Triplets sample = {1, 2, 2};
  ASSERT_EQ(GetMeanNorm(sample.data(), 1, sample.data()), 1);
  EXPECT_EQ(sample, (Triplets{3, 2, 2}));
  Triplets pair = {1, 0, 0, 3, 0, 0};
  ASSERT_EQ(GetVarianceVector3(pair.data(), 2, pair.data()), 1);
  EXPECT_EQ(pair, (Triplets{1, 0, 0, 3, 0, 0}));
}

struct StableCase {
  std::string name;
  Triplets acc;
  double maxVariance;
  double minNorm;
  double maxNorm;
  int32_t stable;
};

// IsStableAccWindow returns 1 whatever the verdict; invalid thresholds are a
// "not still" verdict, not an argument error.
TEST(StaticsExports, StableWindowVerdicts) {
  const Triplets level = {0, 0, 9.8, 0, 0, 9.8};
  const Triplets five = {0, 3, 4, 0, 4, 3};  // norms 5, variance (0, 0.25, 0.25)
  // Both limits are inclusive: variance 0.25 passes a limit of 0.25, and mean norm 5 passes the
  // band 5 to 5. The mean vector (0, 3.5, 3.5) is only about 4.95 long, so the band applies to the
  // mean of the norms. A single sample is never still, although its variance is 0 and its norm
  // lies in the band.
  const std::vector<StableCase> cases = {
      {"still", level, 0.0, 9.0, 10.5, 1},
      {"one sample", {0, 0, 9.8}, 1.0, 9.0, 10.5, 0},
      {"variance and band at their limits", five, 0.25, 5.0, 5.0, 1},
      {"variance above the limit", five, 0.24, 4.0, 6.0, 0},
      {"mean norm outside the band", level, 1.0, 9.9, 10.5, 0},
      {"minNorm zero", level, 1.0, 0.0, 10.5, 0},
      {"minNorm above maxNorm", level, 1.0, 10.5, 9.0, 0},
      {"maxNorm infinite", level, 1.0, 9.0, kInf, 0},
      {"maxVariance NaN", level, kNaN, 9.0, 10.5, 0},
      {"maxVariance negative", level, -1.0, 9.0, 10.5, 0},
      {"every sample unusable", {kNaN, 0, 9.8, 0, kInf, 9.8}, 1.0, 9.0, 10.5, 0},
  };
  for (const StableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither verdict, so the export has to write the flag in every case.
    int32_t stable = -7;
    ASSERT_EQ(IsStableAccWindow(c.acc.data(), Count(c.acc), c.maxVariance, c.minNorm, c.maxNorm, &stable), 1);
    EXPECT_EQ(stable, c.stable);
  }
}

// Rotating the mean reading by the initial attitude gives world up, and the
// body gravity of that attitude points along the mean reading.
void ExpectAttitudeAlignsReading(const double* q, const std::array<double, 3>& reading) {
  // Scaled to unit length because the body gravity it is compared with below is a unit vector.
  const double length = std::sqrt(reading[0] * reading[0] + reading[1] * reading[1] + reading[2] * reading[2]);
  const double direction[3] = {reading[0] / length, reading[1] / length, reading[2] / length};
  double up[3];
  ASSERT_EQ(QuaternionRotateVector3(q, direction, up), 1);
  EXPECT_NEAR(up[0], 0.0, 1e-14);
  EXPECT_NEAR(up[1], 0.0, 1e-14);
  EXPECT_NEAR(up[2], 1.0, 1e-14);
  double gravity[3];
  ASSERT_EQ(GetGravityBody(q, gravity), 1);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(gravity[axis], direction[axis], 1e-14);
  // A reading of gravity fixes only the tilt; turning about world up does not change it. The
  // estimate settles this freedom with yaw 0.
  double angles[3];
  ASSERT_EQ(GetYawPitchRoll(q, angles), 1);
  EXPECT_NEAR(angles[0], 0.0, 1e-14);
}

TEST(StaticsExports, InitialQuaternionOfTiltedStillWindows) {
  const std::vector<std::array<double, 3>> readings = {
      {0, 0, 9.8}, {1.2, -0.7, 9.7}, {-3.0, 2.0, 8.9}, {0.3, -9.6, -1.5}, {-2.0, 1.0, -9.5}};
  for (const auto& reading : readings) {
    SCOPED_TRACE(::testing::PrintToString(reading));
    // The offsets cancel in the mean, which stays at the reading, and give variances of 1e-4 in x
    // and 4e-4 in z, below the 1e-3 limit.
    const Triplets acc = {reading[0] + 0.01, reading[1], reading[2] - 0.02,
                          reading[0] - 0.01, reading[1], reading[2] + 0.02};
    double q[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    ASSERT_EQ(GetInitialQuaternionFromAcc(acc.data(), 2, 1e-3, 9.0, 10.5, q), 1);
    ExpectAttitudeAlignsReading(q, reading);
  }
  // A level window must give the identity exactly, even with a variance limit of 0.
  const Triplets level = {0, 0, 9.8, 0, 0, 9.8};
  double q[4];
  ASSERT_EQ(GetInitialQuaternionFromAcc(level.data(), 2, 0.0, 9.0, 10.5, q), 1);
  EXPECT_EQ(q[0], 1.0);
  EXPECT_EQ(q[1], 0.0);
  EXPECT_EQ(q[2], 0.0);
  EXPECT_EQ(q[3], 0.0);
}

// A refusal returns 0 and leaves q alone. The opposite readings pass as still, with z variance
// 96.04 under 100 and mean norm 9.8, but their mean vector is zero and has no direction.
TEST(StaticsExports, NoInitialQuaternionWithoutStillnessOrDirection) {
  struct Case {
    std::string name;
    Triplets acc;
    double maxVariance;
    double minNorm;
  };
  const std::vector<Case> cases = {
      {"one sample", {0, 0, 9.8}, 1.0, 9.0},
      {"variance too large", {0.5, 0, 9.8, -0.5, 0, 9.8}, 0.1, 9.0},
      {"invalid band", {0, 0, 9.8, 0, 0, 9.8}, 1.0, 0.0},
      {"opposite readings with a passing mean norm", {0, 0, 9.8, 0, 0, -9.8}, 100.0, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double q[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(GetInitialQuaternionFromAcc(c.acc.data(), Count(c.acc), c.maxVariance, c.minNorm, 10.5, q), 0);
    for (const double value : q) EXPECT_EQ(value, kSentinel);
  }
}

// The rest phase at the start of a recording with optical ground truth: the
// window is still, and the tilt of its initial attitude matches the reference
// attitude's.
TEST(StaticsExports, InitialQuaternionMatchesGroundTruthTiltAtRest) {
  std::ifstream file(std::string(ORVANTA_DATA_DIR) + "/motion-slow-rotation-groundtruth.csv");
  ORVANTA_REQUIRE_DATA(file.is_open(), "recording motion-slow-rotation-groundtruth.csv not found in " ORVANTA_DATA_DIR);
  std::string line;
  std::getline(file, line);  // header
  Triplets acc;
  double reference[4] = {};
  constexpr int kSamples = 286;  // one second at 285.714 Hz, all at rest
  for (int i = 0; i < kSamples && std::getline(file, line); ++i) {
    std::vector<double> columns;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) columns.push_back(std::stod(cell));
    ASSERT_EQ(columns.size(), 12u);
    // Columns 4 to 6 hold the accelerometer sample, and 7 to 10 the reference quaternion, w first.
    acc.insert(acc.end(), {columns[4], columns[5], columns[6]});
    // The first row's attitude can stand for the whole window because the body is at rest.
    if (i == 0) std::copy(columns.begin() + 7, columns.begin() + 11, reference);
  }
  // The loop also ends at the end of the file, so a recording that is too short fails here.
  ASSERT_EQ(Count(acc), kSamples);
  int32_t stable = 0;
  ASSERT_EQ(IsStableAccWindow(acc.data(), kSamples, 0.01, 9.5, 10.1, &stable), 1);
  EXPECT_EQ(stable, 1);
  double q[4];
  ASSERT_EQ(GetInitialQuaternionFromAcc(acc.data(), kSamples, 0.01, 9.5, 10.1, q), 1);
  // Comparing gravity directions leaves yaw out, which the accelerometer cannot supply and the
  // reference may have.
  double estimated[3];
  double truth[3];
  ASSERT_EQ(GetGravityBody(q, estimated), 1);
  ASSERT_EQ(GetGravityBody(reference, truth), 1);
  // For unit vectors the dot product is the cosine of the angle between them. Rounding can lift it
  // just above 1, where acos gives NaN and the comparison would fail, hence the cap.
  const double cosine = estimated[0] * truth[0] + estimated[1] * truth[1] + estimated[2] * truth[2];
  EXPECT_LT(std::acos(std::min(cosine, 1.0)), 3.141592653589793 / 180);  // within 1 degree
}

}  // namespace
