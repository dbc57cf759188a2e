/*
 * Checks the damped least-squares step, which solves (J^T J + lambda I) delta = -J^T r, and the
 * norm used to measure it. General cases are compared with a separate solve, and small decoupled
 * ones with values worked out by hand. The remaining cases fix the behaviour at the edges: a
 * parameter without influence, a zero residual, an infinite Jacobian, and steps too large or too
 * small to square.
 */
#include "solver/damped_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_math.h"

namespace orvanta {
namespace {

TEST(DampedStep, SolvesTheNormalEquationsWithIdentityDamping) {
  Eigen::MatrixXd j(4, 3);
  j << 1.5, -2.0, 0.25,  //
      0.1, 3.0, -1.0,    //
      -0.7, 0.0, 2.2,    //
      4.0, 1.0, 0.3;
  const Eigen::Vector4d r(0.5, -1.0, 2.0, 0.75);
  const double lambda = 0.7;
  const Eigen::VectorXd delta = SolveDampedStep(j, r, lambda);
  const Eigen::MatrixXd a = j.transpose() * j + lambda * Eigen::MatrixXd::Identity(3, 3);
  const Eigen::VectorXd expected = a.fullPivLu().solve(-(j.transpose() * r));
  ASSERT_EQ(delta.size(), 3);
  for (Eigen::Index k = 0; k < 3; ++k) EXPECT_NEAR(delta(k), expected(k), 1e-14);
}

TEST(DampedStep, DampingIsNotScaledByTheNormalMatrixDiagonal) {
  // Decoupled parameters: delta_k = -J_kk r_k / (J_kk^2 + lambda).
  const Eigen::Matrix2d j = Eigen::Vector2d(2.0, 3.0).asDiagonal();
  const Eigen::VectorXd delta = SolveDampedStep(j, Eigen::Vector2d(1.0, 1.0), 1.0);
  // Here 2 / (4 + 1); damping scaled by the diagonal would give 2 / (4 + 4) instead.
  EXPECT_DOUBLE_EQ(delta(0), -2.0 / 5.0);
  EXPECT_DOUBLE_EQ(delta(1), -3.0 / 10.0);
}

TEST(DampedStep, ZeroColumnGivesZeroComponentAndLeavesTheOthers) {
  Eigen::MatrixXd j(3, 3);
  j << 1.0, 0.0, 2.0,  //
      -1.0, 0.0, 0.5,  //
      3.0, 0.0, 1.0;
  const Eigen::Vector3d r(1.0, -2.0, 0.5);
  const Eigen::VectorXd delta = SolveDampedStep(j, r, 1e-3);
  // abs drops the sign, so a component of -0.0 also passes the bitwise comparison.
  EXPECT_SAME_BITS(std::abs(delta(1)), 0.0);

  Eigen::MatrixXd reduced(3, 2);
  // Without the zero column the other two parameters must solve to the same values; delta(2)
  // therefore pairs with expected(1).
  reduced << j.col(0), j.col(2);
  const Eigen::VectorXd expected = SolveDampedStep(reduced, r, 1e-3);
  EXPECT_NEAR(delta(0), expected(0), 1e-13);
  EXPECT_NEAR(delta(2), expected(1), 1e-13);
}

TEST(DampedStep, ZeroGradientGivesExactlyZeroStep) {
  Eigen::MatrixXd j(2, 2);
  j << 1.0, 2.0,  //
      -3.0, 0.5;
  for (const double lambda : {1e-12, 1e-3, 1.0, 1e12}) {
    const Eigen::VectorXd delta = SolveDampedStep(j, Eigen::Vector2d::Zero(), lambda);
    EXPECT_EQ(StepNorm(delta), 0.0) << "lambda " << lambda;
  }
}

TEST(DampedStep, OverflowingJacobianGivesNonFiniteStep) {
  Eigen::MatrixXd j(2, 1);
  j << std::numeric_limits<double>::infinity(), 1.0;
  EXPECT_FALSE(SolveDampedStep(j, Eigen::Vector2d(1.0, 1.0), 1e-3).allFinite());
}

// The plain square root of the sum of squares, not a scaled (overflow-safe)
// norm: the step tolerance is compared with exactly this, so a huge step reads
// as infinitely long and a tiny one as zero.
TEST(DampedStep, StepNormIsThePlainRootOfTheSumOfSquares) {
  EXPECT_EQ(StepNorm(Eigen::Vector3d(3.0, 0.0, -4.0)), 5.0);
  // Each square would be 1e400, beyond the range of double; below, 1e-400 underflows to zero.
  EXPECT_EQ(StepNorm(Eigen::Vector2d(1e200, 1e200)), std::numeric_limits<double>::infinity());
  EXPECT_EQ(StepNorm(Eigen::Vector2d(1e-200, -1e-200)), 0.0);
}

}  // namespace
}  // namespace orvanta
