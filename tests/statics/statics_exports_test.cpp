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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSentinel = -12345.0;

using Triplets = std::vector<double>;  // x0, y0, z0, x1, ...

int32_t Count(const Triplets& samples) { return static_cast<int32_t>(samples.size() / 3); }

struct StatisticsCase {
  std::string name;
  Triplets samples;
  std::array<double, 3> mean;
  std::array<double, 3> variance;
  double meanNorm;
};

// The wiring of the three statistics: distinct values on every axis, so that
// a swapped axis or stride shows; an unusable sample skipped on all axes. The
// core tests hold the edge cases.
TEST(StaticsExports, StatisticsWiring) {
  const Triplets samples = {1, 2, 2, kNaN, 5, 5, 3, 6, -2};  // norms 3 and 7
  std::array<double, 3> mean = {kSentinel, kSentinel, kSentinel};
  std::array<double, 3> variance = mean;
  double meanNorm = kSentinel;
  ASSERT_EQ(GetMeanVector3(samples.data(), 3, mean.data()), 1);
  ASSERT_EQ(GetVarianceVector3(samples.data(), 3, variance.data()), 1);
  ASSERT_EQ(GetMeanNorm(samples.data(), 3, &meanNorm), 1);
  EXPECT_EQ(mean, (std::array<double, 3>{2, 4, 0}));
  EXPECT_EQ(variance, (std::array<double, 3>{1, 4, 4}));
  EXPECT_EQ(meanNorm, 5.0);
}

struct StableCase {
  std::string name;
  Triplets acc;
  double maxVariance;
  double minNorm;
  double maxNorm;
  int32_t stable;
};

// IsStableAccWindow's thresholds each in their place, and every axis held to
// the variance limit: each row fails one test only. It returns 1 whatever the
// verdict; invalid thresholds are a "not still" verdict, not an argument
// error.
TEST(StaticsExports, StableWindowWiring) {
  const Triplets five = {0, 3, 4, 0, 4, 3};  // norms 5, variance (0, 0.25, 0.25)
  const std::vector<StableCase> cases = {
      {"every test passes", five, 0.25, 4.0, 6.0, 1},
      {"maxVariance", five, 0.24, 4.0, 6.0, 0},
      {"minNorm", five, 0.25, 5.5, 6.0, 0},
      {"maxNorm", five, 0.25, 4.0, 4.5, 0},
      {"noisy in x only", {9.3, 0, 0, 10.3, 0, 0}, 0.2, 9.0, 10.5, 0},
      {"noisy in y only", {0, 9.3, 0, 0, 10.3, 0}, 0.2, 9.0, 10.5, 0},
      {"noisy in z only", {0, 0, 9.3, 0, 0, 10.3}, 0.2, 9.0, 10.5, 0},
      {"minNorm zero", five, 0.25, 0.0, 6.0, 0},
      {"maxVariance NaN", five, kNaN, 4.0, 6.0, 0},
  };
  for (const StableCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t stable = -7;
    ASSERT_EQ(IsStableAccWindow(c.acc.data(), Count(c.acc), c.maxVariance, c.minNorm, c.maxNorm, &stable), 1);
    EXPECT_EQ(stable, c.stable);
  }
}

// Rotating the mean reading by the initial attitude gives world up, and the
// body gravity of that attitude points along the mean reading.
void ExpectAttitudeAlignsReading(const double* q, const std::array<double, 3>& reading) {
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
  double angles[3];
  ASSERT_EQ(GetYawPitchRoll(q, angles), 1);
  EXPECT_NEAR(angles[0], 0.0, 1e-14);
}

TEST(StaticsExports, InitialQuaternionOfTiltedStillWindows) {
  const std::vector<std::array<double, 3>> readings = {
      {0, 0, 9.8}, {1.2, -0.7, 9.7}, {-3.0, 2.0, 8.9}, {0.3, -9.6, -1.5}, {-2.0, 1.0, -9.5}};
  for (const auto& reading : readings) {
    SCOPED_TRACE(::testing::PrintToString(reading));
    const Triplets acc = {reading[0] + 0.01, reading[1], reading[2] - 0.02,
                          reading[0] - 0.01, reading[1], reading[2] + 0.02};
    double q[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    ASSERT_EQ(GetInitialQuaternionFromAcc(acc.data(), 2, 1e-3, 9.0, 10.5, q), 1);
    ExpectAttitudeAlignsReading(q, reading);
  }
  const Triplets level = {0, 0, 9.8, 0, 0, 9.8};
  double q[4];
  ASSERT_EQ(GetInitialQuaternionFromAcc(level.data(), 2, 0.0, 9.0, 10.5, q), 1);
  EXPECT_EQ(q[0], 1.0);
  EXPECT_EQ(q[1], 0.0);
  EXPECT_EQ(q[2], 0.0);
  EXPECT_EQ(q[3], 0.0);
}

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
    acc.insert(acc.end(), {columns[4], columns[5], columns[6]});
    if (i == 0) std::copy(columns.begin() + 7, columns.begin() + 11, reference);
  }
  ASSERT_EQ(Count(acc), kSamples);
  int32_t stable = 0;
  ASSERT_EQ(IsStableAccWindow(acc.data(), kSamples, 0.01, 9.5, 10.1, &stable), 1);
  EXPECT_EQ(stable, 1);
  double q[4];
  ASSERT_EQ(GetInitialQuaternionFromAcc(acc.data(), kSamples, 0.01, 9.5, 10.1, q), 1);
  double estimated[3];
  double truth[3];
  ASSERT_EQ(GetGravityBody(q, estimated), 1);
  ASSERT_EQ(GetGravityBody(reference, truth), 1);
  const double cosine = estimated[0] * truth[0] + estimated[1] * truth[1] + estimated[2] * truth[2];
  EXPECT_LT(std::acos(std::min(cosine, 1.0)), 3.141592653589793 / 180);  // within 1 degree
}

}  // namespace
