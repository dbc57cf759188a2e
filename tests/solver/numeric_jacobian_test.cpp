/*
 * Checks NumericJacobian, which estimates each column by a central difference from two residual
 * evaluations, first at x_j + h and then at x_j - h. The recorder supplies the points and the
 * number of calls, so the tests verify the probing order as well as the resulting matrix. A linear
 * model gives known derivatives, and spoiled calls show where the estimate stops.
 */
#include "solver/numeric_jacobian.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "solver/residual_recorder.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

using orvanta_test::RecordedResidual;
using orvanta_test::ResidualRecorder;
using orvanta_test::Spoil;

using orvanta_test::LinearModel;

TEST(NumericJacobian, ProbesEachParameterPlusThenMinusAndDividesByTwiceTheStep) {
  const Eigen::MatrixXd m = LinearModel();
  const Eigen::Vector4d y(0.5, -1.0, 2.0, 0.0);
  const Eigen::Vector3d x(0.3, -1.7, 12.0);
  const double h = 3e-6;
  const auto linear = orvanta_test::LinearResiduals(m, y);
  std::vector<Eigen::VectorXd> outputs;
  ResidualRecorder recorder;
  recorder.residuals = [&](const Eigen::VectorXd& p, Eigen::VectorXd& r, std::size_t call) {
    linear(p, r, call);
    // The recorder keeps only the points, so the outputs are saved here in call order to recompute
    // each quotient later.
    outputs.push_back(r);
  };

  Eigen::MatrixXd jacobian;
  ASSERT_TRUE(NumericJacobian(RecordedResidual, &recorder, x, 4, h, jacobian));
  ASSERT_EQ(jacobian.rows(), 4);
  ASSERT_EQ(jacobian.cols(), 3);
  ASSERT_EQ(recorder.Calls(), 6u);
  for (Eigen::Index j = 0; j < 3; ++j) {
    Eigen::VectorXd plus = x, minus = x;
    // Only entry j may differ from x, bit for bit. Undoing an earlier probe by adding or
    // subtracting h could leave rounding error in the other entries. Column 2, for example, comes
    // from calls 4 and 5.
    plus(j) = x(j) + h;
    minus(j) = x(j) - h;
    for (Eigen::Index k = 0; k < 3; ++k) {
      EXPECT_SAME_BITS(recorder.points[2 * j](k), plus(k));
      EXPECT_SAME_BITS(recorder.points[2 * j + 1](k), minus(k));
    }
    for (Eigen::Index i = 0; i < 4; ++i) {
      // Exactly the quotient by h + h, and the derivative of a linear map.
      EXPECT_SAME_BITS(jacobian(i, j), (outputs[2 * j](i) - outputs[2 * j + 1](i)) / (h + h));
      EXPECT_NEAR(jacobian(i, j), m(i, j), 1e-8);
    }
  }
}

TEST(NumericJacobian, ParameterLostToRoundingOrUnusedGetsZeroColumn) {
  // x_1 = 1e20 absorbs h = 1e-6 on both sides; r does not depend on x_2.
  ResidualRecorder recorder;
  recorder.residuals = [](const Eigen::VectorXd& p, Eigen::VectorXd& r, std::size_t) {
    // The factor 1e-20 makes the second parameter contribute about 1 to the first residual, so its
    // zero column comes from rounding and not from a missing dependence.
    r << p(0) * p(0) + p(1) * 1e-20, -p(0);
  };
  const Eigen::Vector3d x(2.0, 1e20, -4.0);
  Eigen::MatrixXd jacobian;
  ASSERT_TRUE(NumericJacobian(RecordedResidual, &recorder, x, 2, 1e-6, jacobian));
  EXPECT_NEAR(jacobian(0, 0), 4.0, 1e-8);
  EXPECT_NEAR(jacobian(1, 0), -1.0, 1e-8);
  for (Eigen::Index i = 0; i < 2; ++i) {
    // Doubles near 1e20 are 16384 apart, so both probes land on the same point and their equal
    // outputs subtract to exactly zero.
    EXPECT_SAME_BITS(jacobian(i, 1), 0.0);
    EXPECT_SAME_BITS(jacobian(i, 2), 0.0);
  }
}

TEST(NumericJacobian, StopsAtTheFirstFailedEvaluation) {
  // Spoiling call c (plus side of parameter c / 2 when c is even, minus side
  // when odd) fails the estimate after exactly c + 1 calls: 2j + 2 for the
  // minus side of parameter j.
  const Spoil kinds[] = {Spoil::kReturnFalse, Spoil::kShrink, Spoil::kGrow, Spoil::kNaN, Spoil::kInfinity};
  for (const Spoil kind : kinds) {
    // Three parameters give calls 0 to 5, so each probe fails once for each kind. Spoiling call 3,
    // the minus side of parameter 1, must end the run after 4 calls.
    for (std::size_t failing = 0; failing < 6; ++failing) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", call " << failing);
      ResidualRecorder recorder;
      recorder.residuals = orvanta_test::LinearResiduals(LinearModel(), Eigen::Vector4d::Zero());
      recorder.spoil = [=](std::size_t call) { return call == failing ? kind : Spoil::kNone; };
      Eigen::MatrixXd jacobian;
      EXPECT_FALSE(NumericJacobian(RecordedResidual, &recorder, Eigen::Vector3d(1.0, 2.0, 3.0), 4, 1e-6, jacobian));
      EXPECT_EQ(recorder.Calls(), failing + 1);
    }
  }
}

TEST(NumericJacobian, NoParametersMakesNoEvaluation) {
  ResidualRecorder recorder;
  recorder.residuals = [](const Eigen::VectorXd&, Eigen::VectorXd& r, std::size_t) { r.setZero(); };
  // It starts as 2 x 2 so that the checks below prove a resize to 3 x 0 even though no column is
  // computed.
  Eigen::MatrixXd jacobian(2, 2);
  EXPECT_TRUE(NumericJacobian(RecordedResidual, &recorder, Eigen::VectorXd(), 3, 1e-6, jacobian));
  EXPECT_EQ(jacobian.rows(), 3);
  EXPECT_EQ(jacobian.cols(), 0);
  EXPECT_EQ(recorder.Calls(), 0u);
  // A negative residual count is refused before the callback runs, although there are parameters
  // to probe here.
  EXPECT_FALSE(NumericJacobian(RecordedResidual, &recorder, Eigen::Vector2d(1.0, 2.0), -1, 1e-6, jacobian));
  EXPECT_EQ(recorder.Calls(), 0u);
}

}  // namespace
}  // namespace orvanta
