// The first-order and RK4 gyro steps: worked values, the body-frame
// convention, the fallbacks, and the order of accuracy about a fixed axis.
#include "attitude/gyro_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orientation/quaternion.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

// Checks one gyro step at a time, for both integrators and for the derivative they are named
// after. Worked values are compared with a tolerance, while fallbacks are compared bit for bit
// with the value they must reproduce, such as the identity or the normalised start. The last test
// chains many steps and compares the end attitude with the closed-form rotation, so that halving
// the step reveals the order of accuracy.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares component by component, so q and -q count as different although they describe the same
// rotation.
void ExpectQuaternionNear(const Eigen::Quaterniond& actual, double w, double x, double y, double z,
                          double tolerance = 1e-12) {
  EXPECT_NEAR(actual.w(), w, tolerance);
  EXPECT_NEAR(actual.x(), x, tolerance);
  EXPECT_NEAR(actual.y(), y, tolerance);
  EXPECT_NEAR(actual.z(), z, tolerance);
}

void ExpectSameQuaternion(const Eigen::Quaterniond& actual, const Eigen::Quaterniond& expected) {
  EXPECT_SAME_BITS(actual.w(), expected.w());
  EXPECT_SAME_BITS(actual.x(), expected.x());
  EXPECT_SAME_BITS(actual.y(), expected.y());
  EXPECT_SAME_BITS(actual.z(), expected.z());
}

// One input and the result expected from each integrator. The arrays run w, x, y, z, unlike
// Eigen's coeffs(), which puts w last.
struct WorkedStep {
  Eigen::Quaterniond start;
  Eigen::Vector3d rate;  // rad/s
  double dt;             // s
  double euler[4];       // w, x, y, z
  double rk4[4];
};

TEST(GyroStep, WorkedValues) {
  // cos 45 = sin 45 degrees, the w and z of a 90 degree yaw.
  const double h = std::sqrt(0.5);
  // First-order, first case: 1 + 0.1/2 k gives (1, 0, 0, 0.05), and dividing by sqrt(1.0025) gives
  // 0.998752 and 0.049938. In the second case (1, 0.25, 0, 0) over sqrt(1.0625) gives 0.970143 and
  // 0.242536, while RK4 lands close to the exact cos(0.25) = 0.968912.
  const WorkedStep cases[] = {
      {IdentityQuaternionValue(), {0, 0, 1}, 0.1,
       {0.998752338878, 0, 0, 0.0499376169439}, {0.998750260444, 0, 0, 0.0499791682961}},
      {IdentityQuaternionValue(), {1, 0, 0}, 0.5,
       {0.970142500145, 0.242535625036, 0, 0}, {0.968913161526, 0.247401061883, 0, 0}},
  };
  for (const WorkedStep& c : cases) {
    ExpectQuaternionNear(IntegrateGyroEuler(c.start, c.rate, c.dt), c.euler[0], c.euler[1], c.euler[2], c.euler[3]);
    ExpectQuaternionNear(IntegrateGyroRK4(c.start, c.rate, c.dt), c.rk4[0], c.rk4[1], c.rk4[2], c.rk4[3]);
  }
  // The rate is about the body axes: after 90 degrees of yaw, a roll rate
  // about body x turns about world y, giving a positive y component.
  ExpectQuaternionNear(IntegrateGyroEuler(Eigen::Quaterniond(h, 0, 0, h), {1, 0, 0}, 0.1), 0.706224551546,
                       0.0353112275773, 0.0353112275773, 0.706224551546);
}

TEST(GyroStep, DerivativeIsHalfTheRightProductAndZeroForNonFiniteInput) {
  // Not of unit length (squared norm 0.84), so the comparison also fails if the derivative
  // normalises its input.
  const Eigen::Quaterniond q(0.5, -0.1, 0.3, 0.7);
  const Eigen::Vector3d omega(0.2, -1.5, 4.0);
  const Eigen::Quaterniond d = QuaternionDerivative(q, omega);
  // The rate is the right factor because it is measured about the body axes; swapping the factors
  // would treat it as a world-frame rate and flip the sign of the cross-product terms.
  const Eigen::Quaterniond product = Multiply(q, Eigen::Quaterniond(0.0, omega.x(), omega.y(), omega.z()));
  EXPECT_NEAR(d.w(), 0.5 * product.w(), 1e-15);
  EXPECT_NEAR(d.x(), 0.5 * product.x(), 1e-15);
  EXPECT_NEAR(d.y(), 0.5 * product.y(), 1e-15);
  EXPECT_NEAR(d.z(), 0.5 * product.z(), 1e-15);

  const Eigen::Quaterniond zero(0, 0, 0, 0);
  ExpectSameQuaternion(QuaternionDerivative(q, {0.2, kNaN, 4.0}), zero);
  ExpectSameQuaternion(QuaternionDerivative(q, {-kInf, 0, 0}), zero);
  ExpectSameQuaternion(QuaternionDerivative(Eigen::Quaterniond(kInf, 0, 0, 0), omega), zero);
}

TEST(GyroStep, DegenerateStartAttitudesStepFromTheIdentity) {
  const Eigen::Vector3d omega(0.3, -0.2, 1.1);
  const Eigen::Quaterniond fromIdentityEuler = IntegrateGyroEuler(IdentityQuaternionValue(), omega, 0.1);
  const Eigen::Quaterniond fromIdentityRK4 = IntegrateGyroRK4(IdentityQuaternionValue(), omega, 0.1);
  // The first start normalises to the identity exactly, and the others have no usable direction.
  // Scaling the infinite one by its own norm would give NaN, so it needs the fallback.
  for (const Eigen::Quaterniond& start : {Eigen::Quaterniond(2, 0, 0, 0), Eigen::Quaterniond(0, 0, 0, 0),
                                          Eigen::Quaterniond(1, 0, kInf, 0), Eigen::Quaterniond(kNaN, 0, 0, 0)}) {
    ExpectSameQuaternion(IntegrateGyroEuler(start, omega, 0.1), fromIdentityEuler);
    ExpectSameQuaternion(IntegrateGyroRK4(start, omega, 0.1), fromIdentityRK4);
  }
}

TEST(GyroStep, NonFiniteRateGivesIdentityFirstOrderAndHoldsInRK4) {
  // The norm is exactly 1, so normalising changes no bits and the RK4 result can be compared with
  // q itself.
  const Eigen::Quaterniond q(0.5, 0.5, 0.5, 0.5);
  for (const Eigen::Vector3d& omega : {Eigen::Vector3d(kNaN, 0, 0), Eigen::Vector3d(0, 0, kInf)}) {
    ExpectSameQuaternion(IntegrateGyroEuler(q, omega, 0.1), IdentityQuaternionValue());
    ExpectSameQuaternion(IntegrateGyroRK4(q, omega, 0.1), q);
  }
}

TEST(GyroStep, InvalidTimeStepOnlyNormalises) {
  // Norm 5, so the expected result is (0.6, 0, 0.8, 0): the step is skipped but the normalisation
  // is not.
  const Eigen::Quaterniond q(3, 0, 4, 0);
  for (double dt : {0.0, -0.0, -0.1, kNaN, kInf, -kInf}) {
    ExpectSameQuaternion(IntegrateGyroEuler(q, {1, 2, 3}, dt), NormalizeOrIdentity(q));
    ExpectSameQuaternion(IntegrateGyroRK4(q, {1, 2, 3}, dt), NormalizeOrIdentity(q));
  }
}

// A constant rate about a fixed axis, integrated over T seconds, against the
// exact rotation q0 (x) (cos(|w| T / 2), axis sin(|w| T / 2)).
double RotationErrorAfter(double duration, double dt, bool rk4) {
  const Eigen::Quaterniond q0 = NormalizeOrIdentity(Eigen::Quaterniond(0.9, 0.1, -0.3, 0.2));
  const Eigen::Vector3d omega(0.4, -0.8, 1.2);  // rad/s
  Eigen::Quaterniond q = q0;
  // Rounded, because a plain cast would drop a step if the quotient came out just below a whole
  // number.
  const int steps = static_cast<int>(std::lround(duration / dt));
  for (int i = 0; i < steps; ++i) q = rk4 ? IntegrateGyroRK4(q, omega, dt) : IntegrateGyroEuler(q, omega, dt);
  const double rate = omega.norm();
  // Uses steps * dt, the time actually integrated, so that rounding the step count cannot pass for
  // integration error.
  const double half = 0.5 * rate * steps * dt;
  const Eigen::Vector3d axis = omega / rate;
  const Eigen::Quaterniond exact =
      Multiply(q0, Eigen::Quaterniond(std::cos(half), axis.x() * std::sin(half), axis.y() * std::sin(half),
                                      axis.z() * std::sin(half)));
  // The identity when both attitudes agree; otherwise the rotation left between them.
  const Eigen::Quaterniond difference = Multiply(Conjugate(exact), q);
  // atan2 keeps tiny angles that acos(w) would lose: at 1e-8 rad, w already rounds to 1. The
  // absolute value makes q and -q give the same error.
  return 2.0 * std::atan2(difference.vec().norm(), std::fabs(difference.w()));
}

TEST(GyroStep, OrderOfAccuracyAboutAFixedAxis) {
  const double duration = 10.0;  // s
  // With |w| = 1.4967 rad/s, x = |w| dt / 2 is 0.0748 at the coarse step. Each step falls short by
  // about 2x^3/3 = 2.8e-4 rad, or 0.028 rad over 100 steps; halving dt leaves about 0.007 rad over
  // 200.
  const double eulerCoarse = RotationErrorAfter(duration, 0.1, false);
  const double eulerFine = RotationErrorAfter(duration, 0.05, false);
  const double rk4Coarse = RotationErrorAfter(duration, 0.1, true);
  const double rk4Fine = RotationErrorAfter(duration, 0.05, true);
  EXPECT_LT(rk4Coarse, 1e-3 * eulerCoarse);
  // First order with renormalisation is second order about a fixed axis (the
  // step turns by 2 atan(|w| dt / 2)); RK4 is fourth order.
  EXPECT_NEAR(eulerCoarse / eulerFine, 4.0, 0.2);
  EXPECT_NEAR(rk4Coarse / rk4Fine, 16.0, 1.5);
  EXPECT_GT(rk4Fine, 1e-12);  // well above rounding, so the ratio means something
}

}  // namespace
}  // namespace orvanta
