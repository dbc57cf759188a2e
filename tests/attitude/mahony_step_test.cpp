// One Mahony step: the worked values, the integral taken after its update,
// and the per-sample fallbacks.
#include "attitude/mahony_step.h"

#include <gtest/gtest.h>

#include <limits>

#include "attitude/adaptive_gain.h"
#include "attitude/gyro_step.h"
#include "orientation/quaternion.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

// Exercises a single filter step: the accelerometer direction is compared with the vertical
// predicted by the attitude, the error feeds the integral and the proportional term, and the
// corrected rate drives a first-order gyro step. The tests take this path apart by choosing
// readings that make one term vanish and then comparing the result with a plain gyro step.
// Unusable input has separate outcomes: a bad reading still propagates the gyro, a bad rate or
// time step holds the state, and a bad gain ends at the identity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The integral starts at zero unless a test passes one built up earlier.
MahonyState StateAt(const Eigen::Quaterniond& attitude, const Eigen::Vector3d& integralError = {0, 0, 0}) {
  MahonyState state;
  state.attitude = attitude;
  state.integralError = integralError;
  return state;
}

// The other parameters keep their defaults, under which the step uses kp as given.
MahonyParameters Gains(double kp, double ki) {
  MahonyParameters params;
  params.kp = kp;
  params.ki = ki;
  return params;
}

void ExpectSameQuaternion(const Eigen::Quaterniond& actual, const Eigen::Quaterniond& expected) {
  EXPECT_SAME_BITS(actual.w(), expected.w());
  EXPECT_SAME_BITS(actual.x(), expected.x());
  EXPECT_SAME_BITS(actual.y(), expected.y());
  EXPECT_SAME_BITS(actual.z(), expected.z());
}

TEST(MahonyStep, TiltCorrectionWorkedValues) {
  const MahonyState start = StateAt(IdentityQuaternionValue());
  const Eigen::Vector3d still(0, 0, 0);

  // The unit reading has y = 0.5 / 9.81275 = 0.0509541, which is also e.x. The rate is 2 e.x =
  // 0.101908 rad/s, and half of it times 0.01 s gives x = 0.00050954.
  const MahonyState proportional = MahonyStep(start, still, {0, 0.5, 9.8}, 0.01, Gains(2.0, 0.0));
  EXPECT_NEAR(proportional.attitude.w(), 0.999999870184, 1e-12);
  EXPECT_NEAR(proportional.attitude.x(), 0.000509541257572, 1e-15);
  EXPECT_EQ(proportional.attitude.y(), 0.0);
  EXPECT_EQ(proportional.attitude.z(), 0.0);
  EXPECT_TRUE(proportional.integralError.isZero(0.0));

  // The integral is updated first and then enters the corrected rate.
  const MahonyState integral = MahonyStep(start, still, {0, 0.5, 9.8}, 0.01, Gains(2.0, 0.5));
  // 0.5 * 0.0509541 * 0.01 = 0.00025477. Added to the proportional 0.101908 rad/s it raises x to
  // 0.00051082; with the integral from before the update, x would stay at 0.00050954.
  EXPECT_NEAR(integral.integralError.x(), 0.000254770661860, 1e-15);
  EXPECT_EQ(integral.integralError.y(), 0.0);
  EXPECT_EQ(integral.integralError.z(), 0.0);
  EXPECT_NEAR(integral.attitude.w(), 0.999999869534, 1e-12);
  EXPECT_NEAR(integral.attitude.x(), 0.000510815110384, 1e-15);
}

TEST(MahonyStep, AlignedOrOppositeReadingGivesNoCorrection) {
  const MahonyParameters params = Gains(2.0, 0.5);
  const MahonyState level = MahonyStep(StateAt(IdentityQuaternionValue()), {0, 0, 0}, {0, 0, 9.8}, 0.01, params);
  ExpectSameQuaternion(level.attitude, IdentityQuaternionValue());
  EXPECT_TRUE(level.integralError.isZero(0.0));

  const Eigen::Vector3d omega(0.1, -0.2, 0.3);
  // A reading exactly opposite to the prediction has a zero cross product too, so the error
  // vanishes at 180 degrees and only the gyro moves the attitude.
  const MahonyState opposite = MahonyStep(StateAt(IdentityQuaternionValue()), omega, {0, 0, -9.8}, 0.01, params);
  ExpectSameQuaternion(opposite.attitude, IntegrateGyroEuler(IdentityQuaternionValue(), omega, 0.01));
}

TEST(MahonyStep, UnusableAccelerometerPropagatesTheRawRateAndKeepsTheIntegral) {
  const Eigen::Quaterniond q = NormalizeOrIdentity(Eigen::Quaterniond(0.9, 0.2, -0.1, 0.3));
  // Nonzero, so that adding it to the rate by mistake would show: the expected step uses omega
  // alone.
  const Eigen::Vector3d integral(0.01, -0.02, 0.005);
  const Eigen::Vector3d omega(0.4, 0.1, -0.7);
  // The last reading is finite, but too short to give a direction.
  for (const Eigen::Vector3d& a : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(kNaN, 0, 9.8),
                                   Eigen::Vector3d(0, kInf, 9.8), Eigen::Vector3d(1e-13, 0, 0)}) {
    const MahonyState next = MahonyStep(StateAt(q, integral), omega, a, 0.01, Gains(2.0, 0.5));
    ExpectSameQuaternion(next.attitude, IntegrateGyroEuler(q, omega, 0.01));
    EXPECT_TRUE(next.integralError == integral);
  }
}

TEST(MahonyStep, NonFiniteRateOrInvalidStepHoldsTheNormalisedState) {
  // Normalises to the identity exactly, which makes the expected attitude bit-exact. The reading
  // passed below is usable, so the hold can come only from the rate or the time step.
  const Eigen::Quaterniond q(2.0, 0.0, 0.0, 0.0);
  const Eigen::Vector3d integral(0.01, 0.0, -0.02);
  const struct {
    Eigen::Vector3d omega;
    double dt;
  } cases[] = {{{kNaN, 0, 0}, 0.01}, {{0, 0, -kInf}, 0.01}, {{0.1, 0, 0}, 0.0}, {{0.1, 0, 0}, kNaN}};
  for (const auto& c : cases) {
    const MahonyState next = MahonyStep(StateAt(q, integral), c.omega, {0, 0.5, 9.8}, c.dt, Gains(2.0, 0.5));
    ExpectSameQuaternion(next.attitude, IdentityQuaternionValue());
    EXPECT_TRUE(next.integralError == integral);
  }
}

TEST(MahonyStep, InheritedIntegralActsEvenWithoutIntegralGain) {
  // ki below 1e-12 (or not finite) never updates the integral, but one built
  // up earlier still corrects the rate.
  const Eigen::Vector3d integral(0.05, -0.01, 0.02);
  const Eigen::Vector3d omega(0.1, 0.2, 0.3);
  const Eigen::Vector3d a(0.0, 0.0, 9.8);  // level: e = 0
  // With e = 0 a NaN gain would still spoil the integral, since NaN * 0 is NaN; the update has to
  // be skipped, not just multiplied out.
  for (double ki : {0.0, 1e-13, kNaN}) {
    const MahonyState next = MahonyStep(StateAt(IdentityQuaternionValue(), integral), omega, a, 0.01, Gains(2.0, ki));
    EXPECT_TRUE(next.integralError == integral);
    ExpectSameQuaternion(next.attitude, IntegrateGyroEuler(IdentityQuaternionValue(), omega + integral, 0.01));
  }
}

// The integral test is on |ki|: a negative gain integrates with its sign, the
// mirror image of the positive one, down to magnitudes just above 1e-12.
TEST(MahonyStep, NegativeIntegralGainIntegratesToo) {
  const MahonyState start = StateAt(IdentityQuaternionValue());
  const Eigen::Vector3d a(0, 0.5, 9.8);  // tilted: e = (e.x, 0, 0), e.x > 0
  const MahonyState positive = MahonyStep(start, {0, 0, 0}, a, 0.01, Gains(2.0, 0.5));
  const MahonyState negative = MahonyStep(start, {0, 0, 0}, a, 0.01, Gains(2.0, -0.5));
  ASSERT_GT(positive.integralError.x(), 0.0);
  // Both integrals start from zero, so changing the sign of the gain changes only the sign bit.
  EXPECT_SAME_BITS(negative.integralError.x(), -positive.integralError.x());
  // The negative integral works against the proportional term: x is about 0.00050827 instead of
  // 0.00050954.
  EXPECT_LT(negative.attitude.x(), MahonyStep(start, {0, 0, 0}, a, 0.01, Gains(2.0, 0.0)).attitude.x());

  const MahonyState tiny = MahonyStep(start, {0, 0, 0}, a, 0.01, Gains(2.0, -2e-12));
  EXPECT_LT(tiny.integralError.x(), 0.0);
  // The limit itself does not integrate; the magnitude must exceed 1e-12.
  const MahonyState belowLimit = MahonyStep(start, {0, 0, 0}, a, 0.01, Gains(2.0, -1e-12));
  EXPECT_EQ(belowLimit.integralError.x(), 0.0);
}

TEST(MahonyStep, AdaptiveGainComesFromTheRawNorm) {
  // Norm exactly 13 m/s^2 along a tilted direction: the gain of the default
  // window at 13 must drive the step, not kp.
  MahonyParameters adaptive;
  adaptive.adaptive = true;
  adaptive.kp = 100.0;  // must not be read
  MahonyParameters fixed;
  fixed.kp = ComputeProportionalGain(13.0, adaptive);
  // Makes sure the gain at 13 really is reduced; otherwise a step at full gain could pass
  // unnoticed.
  ASSERT_LT(fixed.kp, 2.0);
  // sqrt(25 + 144) = 13. Taken after normalisation, the norm would be 1 and select another point
  // of the window.
  const Eigen::Vector3d a(0.0, 5.0, 12.0);
  const MahonyState start = StateAt(IdentityQuaternionValue());
  ExpectSameQuaternion(MahonyStep(start, {0, 0, 0}, a, 0.01, adaptive).attitude,
                       MahonyStep(start, {0, 0, 0}, a, 0.01, fixed).attitude);
}

TEST(MahonyStep, NonFiniteGainGivesTheIdentity) {
  // The start is not the identity, so this result cannot be mistaken for a held state. The
  // infinite gain makes the corrected rate non-finite, which ends in the fallback of the
  // first-order step.
  const MahonyState next =
      MahonyStep(StateAt(Eigen::Quaterniond(0.5, 0.5, 0.5, 0.5)), {0, 0, 0}, {0, 0.5, 9.8}, 0.01, Gains(kInf, 0.0));
  ExpectSameQuaternion(next.attitude, IdentityQuaternionValue());
}

}  // namespace
}  // namespace orvanta
