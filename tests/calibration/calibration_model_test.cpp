/*
 * Checks the bounds test on scales, the closed-form start values and the residual of an
 * accelerometer model in which a reading, less its bias and multiplied by its scale, should have
 * the magnitude of gravity. MeansOf runs that model backwards, turning a known bias and scale into
 * six pose means, so the tests can expect the same numbers back. Parameters packs the six-element
 * vector that the functions share. Failure cases start from accepted input and spoil one aspect of
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/calibration_model.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kG = 9.80665;

// Biases take elements 0 to 2 and scales 3 to 5, the order the tests rely on when they read p[k]
// and p[3 + k].
Eigen::VectorXd Parameters(double bx, double by, double bz, double sx, double sy, double sz) {
  Eigen::VectorXd p(6);
  p << bx, by, bz, sx, sy, sz;
  return p;
}

// Pose means that an ideal sensor with this bias and scale reads:
// bias +- gravity / scale on the up axis, the bias on the others.
PoseMeans MeansOf(const Eigen::Vector3d& bias, const Eigen::Vector3d& scale) {
  PoseMeans means;
  for (int k = 0; k < 6; ++k) {
    // Poses come in pairs per axis, the even index facing up: k = 5 gives axis 2 with the minus
    // sign, so -Z.
    const int axis = k / 2;
    Eigen::Vector3d m = bias;
    // With bias 0.1 and scale 1.02 the pair reads about 9.7144 and -9.5144: the midpoint returns
    // the bias, half the difference kG / scale.
    m[axis] = k % 2 == 0 ? bias[axis] + kG / scale[axis] : bias[axis] - kG / scale[axis];
    means[static_cast<std::size_t>(k)] = m;
  }
  return means;
}

TEST(ScalesWithinBounds, InclusiveBoundsOnEachFiniteScale) {
  struct Case {
    Eigen::VectorXd parameters;
    double minScale, maxScale;
    bool within;
  };
  // std::nextafter yields the adjacent double just outside a bound, so a comparison with any
  // tolerance would fail here. NaN scales need their own rows because both s < min and s > max are
  // false for NaN.
  const Case cases[] = {
      {Parameters(kNaN, kInf, -kInf, 1, 1, 1), 0.9, 1.1, true},  // biases are not tested
      {Parameters(0, 0, 0, 0.9, 1.1, 1.0), 0.9, 1.1, true},      // both bounds inclusive
      {Parameters(0, 0, 0, 1, 1, 1), 1, 1, true},
      {Parameters(0, 0, 0, std::nextafter(0.9, 0.0), 1, 1), 0.9, 1.1, false},
      {Parameters(0, 0, 0, 1, std::nextafter(1.1, 2.0), 1), 0.9, 1.1, false},
      {Parameters(0, 0, 0, 1, 1, 0.5), 0.9, 1.1, false},
      {Parameters(0, 0, 0, kNaN, 1, 1), 0.9, 1.1, false},
      {Parameters(0, 0, 0, 1, kInf, 1), 0.9, 1.1, false},
      {Parameters(0, 0, 0, 1, 1, kNaN), 0.9, 1.1, false},
      {Parameters(0, 0, 0, 1, 1, 1), 1.1, 0.9, false},  // minScale > maxScale
      {Parameters(0, 0, 0, 1, 1, 1), -kInf, kInf, false},
      {Parameters(0, 0, 0, 1, 1, 1), kNaN, 1.1, false},
      {Eigen::VectorXd::Ones(5), 0.5, 1.5, false},
      {Eigen::VectorXd::Ones(7), 0.5, 1.5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScalesWithinBounds(c.parameters, c.minScale, c.maxScale), c.within)
        << c.parameters.transpose() << " in [" << c.minScale << ", " << c.maxScale << "]";
  }
}

TEST(InitialCalibrationGuess, InvertsIdealAndBiasedPoseMeans) {
  Eigen::VectorXd p;
  ASSERT_TRUE(InitialCalibrationGuess(MeansOf({0, 0, 0}, {1, 1, 1}), kG, 0.9, 1.1, p));
  // Exact equality is fair: the opposite means are exact negatives, so their sum is 0 and their
  // difference 2 * kG without rounding.
  EXPECT_EQ(p, Parameters(0, 0, 0, 1, 1, 1));

  const Eigen::Vector3d bias(0.1, -0.2, 0.3), scale(1.02, 0.98, 1.0);
  ASSERT_TRUE(InitialCalibrationGuess(MeansOf(bias, scale), kG, 0.9, 1.1, p));
  for (int k = 0; k < 3; ++k) {
    // The bias tolerance is the looser one because it comes from cancelling readings near 10,
    // where doubles are about 1.8e-15 apart.
    EXPECT_NEAR(p[k], bias[k], 1e-14);
    EXPECT_NEAR(p[3 + k], scale[k], 1e-15);
  }
  // Only the dominant components enter: off-axis readings do not move it.
  PoseMeans tilted = MeansOf(bias, scale);
  tilted[0].y() += 0.5;
  tilted[5].x() -= 0.5;
  Eigen::VectorXd q;
  ASSERT_TRUE(InitialCalibrationGuess(tilted, kG, 0.9, 1.1, q));
  EXPECT_EQ(q, p);
}

TEST(InitialCalibrationGuess, RejectsBadInputsWithoutWriting) {
  const PoseMeans ideal = MeansOf({0, 0, 0}, {1, 1, 1});
  PoseMeans coincident = ideal;
  coincident[1].x() = coincident[0].x();
  PoseMeans nearlyCoincident = ideal;
  // The z readings still differ, but 2 * kG / 1e-12 is a scale of about 2e13, far above maxScale.
  nearlyCoincident[4].z() = 1e-12;
  nearlyCoincident[5].z() = 0.0;
  PoseMeans nonFinite = ideal;
  nonFinite[3].z() = kNaN;  // an off-axis component counts too
  struct Case {
    const char* what;
    // Held by reference, so the PoseMeans locals above must outlive the table.
    const PoseMeans& means;
    double gravity, minScale, maxScale;
  };
  const Case cases[] = {
      {"coincident x poses", coincident, kG, 0.9, 1.1},
      {"z poses 1e-12 apart", nearlyCoincident, kG, 0.9, 1.1},
      {"NaN mean", nonFinite, kG, 0.9, 1.1},
      {"zero gravity", ideal, 0.0, 0.9, 1.1},
      {"NaN gravity", ideal, kNaN, 0.9, 1.1},
      {"infinite gravity", ideal, kInf, 0.9, 1.1},
      {"zero minScale", ideal, kG, 0.0, 1.1},
      {"minScale > maxScale", ideal, kG, 1.1, 0.9},
      {"infinite maxScale", ideal, kG, 0.9, kInf},
  };
  for (const Case& c : cases) {
    // Two elements of 7 differ from a real result in both size and value, so a resize or a write
    // shows up.
    Eigen::VectorXd p = Eigen::VectorXd::Constant(2, 7.0);
    EXPECT_FALSE(InitialCalibrationGuess(c.means, c.gravity, c.minScale, c.maxScale, p)) << c.what;
    EXPECT_EQ(p, Eigen::VectorXd::Constant(2, 7.0)) << c.what;
  }
  // Start scales of 1 outside the bounds, or from poses reversed on an axis.
  Eigen::VectorXd p;
  EXPECT_FALSE(InitialCalibrationGuess(ideal, kG, 1.01, 1.1, p));
  PoseMeans swapped = ideal;
  // Exchanging +Y and -Y makes half their difference -kG, hence a y scale of -1.
  std::swap(swapped[2], swapped[3]);
  EXPECT_FALSE(InitialCalibrationGuess(swapped, kG, 0.9, 1.1, p));
}

TEST(CalibrationResidual, DifferenceOfSquaredMagnitudes) {
  CalibrationResidualData data;
  const PoseMeans means = MeansOf({0.1, -0.2, 0.3}, {1.02, 0.98, 1.0});
  data.poseMeans.assign(means.begin(), means.end());
  data.gravity = kG;
  data.minScale = 0.9;
  data.maxScale = 1.1;
  // Starts at the wrong size on purpose: the call must resize it to one residual per pose mean.
  Eigen::VectorXd r(3);
  ASSERT_TRUE(CalibrationResidual(Parameters(0.1, -0.2, 0.3, 1.02, 0.98, 1.0), r, &data));
  ASSERT_EQ(r.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], 0.0, 1e-12);

  // One mean (2, 3, 6) of length 7 against gravity 5, bias 1, scale 2:
  // u = (2, 4, 10), |u|^2 - 25 = 95.
  data.poseMeans = {Eigen::Vector3d(2, 3, 6)};
  data.gravity = 5.0;
  // Raised so that the scale of 2 below sits on the inclusive bound instead of being refused.
  data.maxScale = 2.0;
  r.resize(1);
  const double* storage = r.data();
  ASSERT_TRUE(CalibrationResidual(Parameters(1, 1, 1, 2, 2, 2), r, &data));
  EXPECT_EQ(r.size(), 1);
  EXPECT_EQ(r.data(), storage);  // same size: storage kept
  // Small integers keep the arithmetic exact: 4 + 16 + 100 - 25.
  EXPECT_EQ(r[0], 95.0);
}

TEST(CalibrationResidual, Failures) {
  CalibrationResidualData data;
  data.poseMeans = {Eigen::Vector3d(0, 0, kG)};
  data.gravity = kG;
  data.minScale = 0.9;
  data.maxScale = 1.1;
  const Eigen::VectorXd good = Parameters(0, 0, 0, 1, 1, 1);
  Eigen::VectorXd r(1);
  // Control case: the unspoiled input succeeds, so each failure below is due to its one change.
  ASSERT_TRUE(CalibrationResidual(good, r, &data));
  EXPECT_FALSE(CalibrationResidual(good, r, nullptr));
  EXPECT_FALSE(CalibrationResidual(Eigen::VectorXd::Ones(5), r, &data));
  EXPECT_FALSE(CalibrationResidual(Parameters(0, 0, 0, 1, 1, 1.2), r, &data));   // scale out of bounds
  EXPECT_FALSE(CalibrationResidual(Parameters(kNaN, 0, 0, 1, 1, 1), r, &data));  // residual not finite
  // Squaring 1e300 exceeds the largest double, about 1.8e308, and gives infinity.
  EXPECT_FALSE(CalibrationResidual(Parameters(1e300, 0, 0, 1, 1, 1), r, &data));  // overflows
  CalibrationResidualData bad = data;
  bad.poseMeans.clear();
  EXPECT_FALSE(CalibrationResidual(good, r, &bad));
  bad = data;
  // The valid first mean stays in place, so one bad entry is enough to fail the whole evaluation.
  bad.poseMeans.push_back(Eigen::Vector3d(0, kInf, 0));
  EXPECT_FALSE(CalibrationResidual(good, r, &bad));
  bad = data;
  bad.gravity = 0.0;
  EXPECT_FALSE(CalibrationResidual(good, r, &bad));
  bad.gravity = kNaN;
  EXPECT_FALSE(CalibrationResidual(good, r, &bad));
}

}  // namespace
}  // namespace orvanta
