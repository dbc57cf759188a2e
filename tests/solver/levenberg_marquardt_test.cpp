/*
 * Tests SolveLeastSquares through a recording callback, which keeps each evaluated point and can
 * spoil chosen calls. With n parameters, one iteration costs 2n evaluations for the Jacobian and
 * at most one for the trial point, so the tests address an event by its call number and check the
 * path through the total. Each run begins from given parameters and usually a dirty report; both
 * are then compared exactly, so expected values repeat the solver's own arithmetic. Invalid
 * arguments come first, then failed evaluations, the stopping rules, a single step against its
 * closed form, and two nonlinear fits.
 */
#include "solver/levenberg_marquardt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "solver/residual_recorder.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

using orvanta_test::RecordedResidual;
using orvanta_test::ResidualRecorder;
using orvanta_test::Spoil;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Ways in which one evaluation can go wrong. The tests that loop over these expect the same
// outcome from each, so a failure mode added here is covered by all of them.
constexpr Spoil kFailures[] = {Spoil::kReturnFalse, Spoil::kShrink, Spoil::kGrow, Spoil::kNaN, Spoil::kInfinity};

// The settings the calibration runs with.
SolverOptions StandardOptions() { return SolverOptions{100, 1e-6, 1e-3, 10.0, 0.3, 1e-12, 1e-18}; }

// A report that no run leaves as it is.
SolverReport DirtyReport() { return SolverReport{true, 7, 1.0, 2.0, 3.0}; }

// The size assertion ends only this helper, not the calling test; it keeps the loop from reading
// past the shorter vector.
void ExpectSameParameters(const Eigen::VectorXd& actual, const Eigen::VectorXd& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (Eigen::Index k = 0; k < actual.size(); ++k) EXPECT_SAME_BITS(actual(k), expected(k));
}

// The three doubles must match exactly, without a tolerance. An expected value therefore has to be
// formed with the solver's operations in the solver's order, since an algebraically equal
// expression may round differently.
void ExpectReport(const SolverReport& report, bool converged, std::int32_t iterations, double initialCost,
                  double finalCost, double finalDamping) {
  EXPECT_EQ(report.converged, converged);
  EXPECT_EQ(report.iterations, iterations);
  EXPECT_SAME_BITS(report.initialCost, initialCost);
  EXPECT_SAME_BITS(report.finalCost, finalCost);
  EXPECT_SAME_BITS(report.finalDamping, finalDamping);
}

// lambda0 multiplied by factor `times` times, one multiplication at a time.
double Multiplied(double lambda0, double factor, int times) {
  // Each product is rounded before the next one, as when the damping grows once per iteration. A
  // closed form with std::pow could differ in the last bit and fail the exact comparison.
  double lambda = lambda0;
  for (int k = 0; k < times; ++k) lambda = factor * lambda;
  return lambda;
}

using orvanta_test::LinearModel;
// Four residuals for three parameters, so the model has four rows and three columns and the runs
// on it pass 4 as the residual count.
const Eigen::Vector4d kLinearTarget(0.5, -1.0, 2.0, 0.75);
const Eigen::Vector3d kLinearStart(0.3, -1.7, 1.2);

// The cost is the plain sum of squares, with no factor of one half. Reports are compared with this
// value exactly, so the solver has to use the same convention.
double LinearCost(const Eigen::VectorXd& x) { return (LinearModel() * x - kLinearTarget).squaredNorm(); }

// ---------------------------------------------------------------------------
// Validation

struct InvalidCase {
  std::string name;
  Eigen::VectorXd parameters;
  // Signed, so that a negative count can be passed as well.
  std::int32_t residualCount;
  SolverOptions options;
};

// Rows start from two parameters, two residuals and the standard options, which together are
// valid, and mostly break a single thing. A row that broke several could still pass after one of
// the checks was lost.
std::vector<InvalidCase> InvalidCases() {
  const Eigen::VectorXd two = Eigen::Vector2d(0.5, -1.0);
  // Builds a fresh copy of the standard options for each row, so a change made for one row can't
  // leak into another.
  auto with = [](const std::function<void(SolverOptions&)>& change) {
    SolverOptions options = StandardOptions();
    change(options);
    return options;
  };
  std::vector<InvalidCase> cases = {
      {"no parameters", Eigen::VectorXd(), 3, StandardOptions()},
      {"no residuals", two, 0, StandardOptions()},
      {"negative residual count", two, -2, StandardOptions()},
      {"fewer residuals than parameters", two, 1, StandardOptions()},
      {"NaN parameter", Eigen::Vector2d(0.5, kNaN), 2, StandardOptions()},
      {"infinite parameter", Eigen::Vector2d(-kInf, 1.0), 2, StandardOptions()},
      {"default options", two, 2, SolverOptions{}},
      {"zero iterations", two, 2, with([](SolverOptions& o) { o.maxIterations = 0; })},
      {"negative iterations", two, 2, with([](SolverOptions& o) { o.maxIterations = -1; })},
      {"zero Jacobian step", two, 2, with([](SolverOptions& o) { o.jacobianStep = 0.0; })},
      {"negative Jacobian step", two, 2, with([](SolverOptions& o) { o.jacobianStep = -1e-6; })},
      {"zero damping", two, 2, with([](SolverOptions& o) { o.initialDamping = 0.0; })},
      {"damping increase of one", two, 2, with([](SolverOptions& o) { o.dampingIncrease = 1.0; })},
      {"damping decrease of one", two, 2, with([](SolverOptions& o) { o.dampingDecrease = 1.0; })},
      {"damping decrease of zero", two, 2, with([](SolverOptions& o) { o.dampingDecrease = 0.0; })},
      {"negative step tolerance", two, 2, with([](SolverOptions& o) { o.stepTolerance = -1e-300; })},
      {"negative cost tolerance", two, 2, with([](SolverOptions& o) { o.costTolerance = -1.0; })},
  };
  // Every double option, infinite and NaN.
  double SolverOptions::*const fields[] = {&SolverOptions::jacobianStep,    &SolverOptions::initialDamping,
                                           &SolverOptions::dampingIncrease, &SolverOptions::dampingDecrease,
                                           &SolverOptions::stepTolerance,   &SolverOptions::costTolerance};
  // The bound must equal the length of fields. The label f + 2 is the option's position counted
  // from one, because the integer maxIterations comes first: f = 0 is jacobianStep, option 2, and
  // f = 5 is costTolerance, option 7.
  for (std::size_t f = 0; f < 6; ++f) {
    for (const double bad : {kInf, kNaN}) {
      SolverOptions options = StandardOptions();
      options.*fields[f] = bad;
      // Appended piece by piece: GCC 12 reports a false -Werror=restrict for
      // "literal" + std::string&& on 32-bit targets.
      std::string name = "double option ";
      name += std::to_string(f + 2);
      name += " = ";
      name += std::to_string(bad);
      cases.push_back({name, two, 2, options});
    }
  }
  return cases;
}

TEST(SolveLeastSquares, InvalidArgumentsFailBeforeAnyEvaluation) {
  for (const InvalidCase& c : InvalidCases()) {
    SCOPED_TRACE(c.name);
    ResidualRecorder recorder;
    // This callback would succeed if it were called, so a refusal can come only from the argument
    // checks.
    recorder.residuals = [](const Eigen::VectorXd&, Eigen::VectorXd& r, std::size_t) { r.setOnes(); };
    Eigen::VectorXd parameters = c.parameters;
    SolverReport report = DirtyReport();
    EXPECT_FALSE(SolveLeastSquares(RecordedResidual, &recorder, parameters, c.residualCount, c.options, &report));
    // The NaN row relies on the bitwise comparison: with ==, a NaN parameter would count as
    // changed even when left alone.
    ExpectSameParameters(parameters, c.parameters);
    // The zeros have to be written by the solver, since the dirty report starts with true, 7, 1.0,
    // 2.0 and 3.0. A failing call that returned without touching the report would be caught here.
    ExpectReport(report, false, 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(recorder.Calls(), 0u);
  }
}

TEST(SolveLeastSquares, FailedStartEvaluationFails) {
  for (const Spoil kind : kFailures) {
    SCOPED_TRACE(static_cast<int>(kind));
    ResidualRecorder recorder;
    recorder.residuals = orvanta_test::LinearResiduals(LinearModel(), kLinearTarget);
    // Spoils whichever call is made, yet only call 0 happens, because the run must stop at once.
    // No cost is known at that point, so the expected report is all zeros, damping included.
    recorder.spoil = [=](std::size_t) { return kind; };
    Eigen::VectorXd parameters = kLinearStart;
    SolverReport report = DirtyReport();
    EXPECT_FALSE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 4, StandardOptions(), &report));
    ExpectSameParameters(parameters, kLinearStart);
    ExpectReport(report, false, 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(recorder.Calls(), 1u);
  }
}

// ---------------------------------------------------------------------------
// Failures after the start, on the linear problem r = M x - y (n = 3): call 0
// is the start, calls 1 to 6 the Jacobian of iteration 1, call 7 its trial,
// calls 8 to 13 the Jacobian of iteration 2, call 14 its trial.

TEST(SolveLeastSquares, FailedJacobianFailsKeepingTheLastAcceptedPoint) {
  const double startCost = LinearCost(kLinearStart);
  for (const Spoil kind : kFailures) {
    // Calls 1 and 4 are the first and a middle evaluation of iteration 1's Jacobian; calls 8 and
    // 13 are the first and the last of iteration 2's.
    for (const std::size_t failing : {1u, 4u, 8u, 13u}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", call " << failing);
      ResidualRecorder recorder;
      recorder.residuals = orvanta_test::LinearResiduals(LinearModel(), kLinearTarget);
      recorder.spoil = [=](std::size_t call) { return call == failing ? kind : Spoil::kNone; };
      Eigen::VectorXd parameters = kLinearStart;
      SolverReport report = DirtyReport();
      EXPECT_FALSE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 4, StandardOptions(), &report));
      // Calls are numbered from zero, so stopping right at the failing one gives failing + 1 in
      // total. This is an assertion because points[7] is read next, which exists only when the run
      // got that far.
      ASSERT_EQ(recorder.Calls(), failing + 1);
      // Iteration 1 accepts its step, so a failure in iteration 2 leaves its trial point.
      ExpectSameParameters(parameters, failing < 7 ? Eigen::VectorXd(kLinearStart) : recorder.points[7]);
      // The same report is expected for all four calls. For calls 8 and 13 it still carries the
      // starting cost and damping, although the parameters have already moved to the trial point
      // of iteration 1.
      ExpectReport(report, false, 0, startCost, startCost, 1e-3);
    }
  }
}

TEST(SolveLeastSquares, FailedTrialIsARejection) {
  for (const Spoil kind : kFailures) {
    SCOPED_TRACE(static_cast<int>(kind));
    ResidualRecorder recorder;
    recorder.residuals = orvanta_test::LinearResiduals(LinearModel(), kLinearTarget);
    recorder.spoil = [=](std::size_t call) { return call == 7 ? kind : Spoil::kNone; };
    SolverOptions options = StandardOptions();
    // Two iterations are just enough for one rejected and one accepted trial: 1 + 2 * 7 = 15
    // calls. Reaching the limit is not a failure, so the solver returns true while converged stays
    // false.
    options.maxIterations = 2;
    Eigen::VectorXd parameters = kLinearStart;
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 4, options, &report));
    ASSERT_EQ(recorder.Calls(), 15u);
    // Iteration 2 starts again from the start point, with the increased damping.
    for (std::size_t call = 8; call < 14; ++call) {
      // Jacobian points lie about one jacobianStep, 1e-6, from the current point. The bound leaves
      // room for rounding, yet is tight enough to notice if iteration 2 had moved on to the failed
      // trial.
      EXPECT_LT((recorder.points[call] - kLinearStart).cwiseAbs().maxCoeff(), 1.5e-6);
    }
    ExpectSameParameters(parameters, recorder.points[14]);
    // The rejection raises the damping from 1e-3 to 1e-2, then the acceptance lowers it to 3e-3.
    // The parentheses keep that order of rounding for the exact comparison.
    ExpectReport(report, false, 2, LinearCost(kLinearStart), LinearCost(recorder.points[14]), 0.3 * (10.0 * 1e-3));
  }
}

TEST(SolveLeastSquares, NonFiniteStepFails) {
  // Finite residuals of opposite extreme signs on either side of x0 = 1: the
  // difference quotient overflows and the step is not finite.
  ResidualRecorder recorder;
  recorder.residuals = [](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t) {
    // At 1 + 1e-6 and 1 - 1e-6 the residuals are 1e308 and -1e308. Each is finite and passes as an
    // evaluation, but their difference of 2e308 exceeds the largest double, about 1.8e308.
    r(0) = x(0) > 1.0 ? 1e308 : (x(0) < 1.0 ? -1e308 : 1.0);
  };
  Eigen::VectorXd parameters = Eigen::VectorXd::Ones(1);
  SolverReport report = DirtyReport();
  EXPECT_FALSE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 1, StandardOptions(), &report));
  // The start and two Jacobian evaluations; the run ends before a trial point is evaluated.
  EXPECT_EQ(recorder.Calls(), 3u);
  ExpectSameParameters(parameters, Eigen::VectorXd::Ones(1));
  ExpectReport(report, false, 0, 1.0, 1.0, 1e-3);
}

// ---------------------------------------------------------------------------
// The stopping rules

TEST(SolveLeastSquares, ZeroResidualsAtTheStartConvergeInTheFirstIteration) {
  // Zero residuals give a zero gradient and so a zero step. The tolerance 0.0 shows that the step
  // test is inclusive, since 0 <= 0 has to end the run.
  for (const double stepTolerance : {0.0, 1e-12}) {
    SCOPED_TRACE(stepTolerance);
    ResidualRecorder recorder;
    recorder.residuals = orvanta_test::LinearResiduals(LinearModel(), LinearModel() * kLinearStart);
    SolverOptions options = StandardOptions();
    options.stepTolerance = stepTolerance;
    Eigen::VectorXd parameters = kLinearStart;
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 4, options, &report));
    ExpectSameParameters(parameters, kLinearStart);
    ExpectReport(report, true, 1, 0.0, 0.0, 1e-3);
    EXPECT_EQ(recorder.Calls(), 7u);  // the start and one Jacobian; no trial
  }
}

TEST(SolveLeastSquares, TrialsThatAlwaysFailRaiseTheDampingOncePerIteration) {
  // r = x from x0 = 1, so each step is about -1 / (1 + lambda). Every third
  // call after the start is a trial and fails.
  struct Case {
    double stepTolerance;
    std::int32_t maxIterations;
    bool converged;
    std::int32_t iterations;
  };
  // With 0.05 the step test fires at lambda = 100, the sixth iteration.
  const Case cases[] = {{0.0, 8, false, 8}, {0.05, 20, true, 6}, {0.05, 5, false, 5}};
  // Lambda is 1e-3 in iteration 1 and grows tenfold each time. Iteration 5 has lambda 10 and a
  // step near 1/11 = 0.091, still above 0.05; iteration 6 has lambda 100 and a step near 1/101 =
  // 0.0099. The third case therefore stops at its limit just before the step test would fire.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stepTolerance << ", " << c.maxIterations);
    ResidualRecorder recorder;
    recorder.residuals = [](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t) { r(0) = x(0); };
    // With one parameter, iteration i uses calls 3i - 2 and 3i - 1 for the Jacobian and 3i for the
    // trial. Call 0 is also divisible by three and has to be excluded, or the start itself would
    // fail.
    recorder.spoil = [](std::size_t call) { return call % 3 == 0 && call > 0 ? Spoil::kReturnFalse : Spoil::kNone; };
    SolverOptions options = StandardOptions();
    options.stepTolerance = c.stepTolerance;
    options.maxIterations = c.maxIterations;
    Eigen::VectorXd parameters = Eigen::VectorXd::Ones(1);
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 1, options, &report));
    ExpectSameParameters(parameters, Eigen::VectorXd::Ones(1));
    // A step-test end leaves lambda as it produced the small step.
    const int increases = c.converged ? c.iterations - 1 : c.iterations;
    ExpectReport(report, c.converged, c.iterations, 1.0, 1.0, Multiplied(1e-3, 10.0, increases));
    // The step test runs before the trial is evaluated, so a converged run saves one call: 1 + 3 *
    // 6 - 1 = 18, against 1 + 3 * 8 = 25 for the first case.
    EXPECT_EQ(recorder.Calls(), static_cast<std::size_t>(1 + 3 * c.iterations - (c.converged ? 1 : 0)));
  }
}

TEST(SolveLeastSquares, OnlyAStrictlyLowerTrialCostIsAccepted) {
  // r = x from x0 = 1 (cost 1), with the trial (call 3) returning 1 itself or
  // the next double below it.
  for (const bool lower : {false, true}) {
    SCOPED_TRACE(lower);
    // The square of the next double below 1 is still below 1 after rounding, so the smallest
    // change of the residual does lower the cost.
    const double trialResidual = lower ? std::nextafter(1.0, 0.0) : 1.0;
    ResidualRecorder recorder;
    recorder.residuals = [=](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t call) {
      r(0) = call == 3 ? trialResidual : x(0);
    };
    SolverOptions options = StandardOptions();
    options.maxIterations = 1;
    // With an equal cost the decrease is 0, which would meet an inclusive test against 0.0. The
    // run must still report no convergence, so a rejected trial may not end it through the cost
    // test.
    options.costTolerance = 0.0;
    Eigen::VectorXd parameters = Eigen::VectorXd::Ones(1);
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 1, options, &report));
    ASSERT_EQ(recorder.Calls(), 4u);
    ExpectSameParameters(parameters, lower ? recorder.points[3] : Eigen::VectorXd::Ones(1));
    ExpectReport(report, false, 1, 1.0, lower ? trialResidual * trialResidual : 1.0, lower ? 0.3 * 1e-3 : 10.0 * 1e-3);
  }
}

// The cost test is inclusive: a decrease exactly equal to the tolerance ends
// the run, one just above it does not. r = x from x0 = 1 (cost 1), the trial
// (call 3) returns 0.5, so the decrease is exactly 0.75.
TEST(SolveLeastSquares, CostDecreaseEqualToTheToleranceConverges) {
  // The second tolerance is the next double below 0.75, which puts the decrease of 1 - 0.25 just
  // above it. These values are exact in binary, so rounding can't blur the boundary.
  for (const double costTolerance : {0.75, std::nextafter(0.75, 0.0)}) {
    SCOPED_TRACE(costTolerance);
    const bool converges = costTolerance == 0.75;
    ResidualRecorder recorder;
    recorder.residuals = [](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t call) {
      r(0) = call == 3 ? 0.5 : x(0);
    };
    SolverOptions options = StandardOptions();
    // When convergence is expected, the limit of 100 leaves the cost test as the only thing that
    // can stop the run after four calls. Otherwise the limit of 1 stops it at the same place, so
    // just the converged flag differs.
    options.maxIterations = converges ? 100 : 1;
    options.costTolerance = costTolerance;
    Eigen::VectorXd parameters = Eigen::VectorXd::Ones(1);
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 1, options, &report));
    EXPECT_EQ(recorder.Calls(), 4u);
    ExpectSameParameters(parameters, recorder.points[3]);
    // Damping is already lowered to 3e-4 when the cost test ends the run, just as at the iteration
    // limit.
    ExpectReport(report, converges, 1, 1.0, 0.25, 0.3 * 1e-3);
  }
}

TEST(SolveLeastSquares, FirstStepOfALinearProblemSolvesTheDampedNormalEquations) {
  // One iteration, ended by the limit or, with a huge cost tolerance, by the
  // cost test after the step is applied and lambda decreased.
  const Eigen::MatrixXd m = LinearModel();
  const double lambda = 1e-3;
  // The damping adds lambda times the identity, not a multiple of the diagonal of the normal
  // matrix. A solver that scaled it by the diagonal would take a different step.
  const Eigen::MatrixXd a = m.transpose() * m + lambda * Eigen::MatrixXd::Identity(3, 3);
  const Eigen::VectorXd expectedStep = a.fullPivLu().solve(-(m.transpose() * (m * kLinearStart - kLinearTarget)));
  for (const bool costEnds : {false, true}) {
    SCOPED_TRACE(costEnds);
    ResidualRecorder recorder;
    recorder.residuals = orvanta_test::LinearResiduals(m, kLinearTarget);
    SolverOptions options = StandardOptions();
    options.maxIterations = costEnds ? 100 : 1;
    // No decrease on this problem comes near 1e300, so the first accepted step meets the cost
    // test.
    options.costTolerance = costEnds ? 1e300 : 1e-18;
    Eigen::VectorXd parameters = kLinearStart;
    SolverReport report = DirtyReport();
    EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 4, options, &report));
    ASSERT_EQ(recorder.Calls(), 8u);
    ExpectSameParameters(parameters, recorder.points[7]);
    // The tolerance is needed because the solver works with a difference quotient for the
    // Jacobian, while expectedStep uses the exact matrix.
    for (Eigen::Index k = 0; k < 3; ++k) EXPECT_NEAR(parameters(k) - kLinearStart(k), expectedStep(k), 1e-8);
    ExpectReport(report, costEnds, 1, LinearCost(kLinearStart), LinearCost(parameters), 0.3 * lambda);
  }
}

// ---------------------------------------------------------------------------
// Convergence on nonlinear problems with known minima

void Rosenbrock(const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t) {
  // Both residuals vanish at (1, 1), so the minimum cost is zero.
  r(0) = 10.0 * (x(1) - x(0) * x(0));
  r(1) = 1.0 - x(0);
}

TEST(SolveLeastSquares, MinimisesRosenbrockFromTheClassicStart) {
  ResidualRecorder recorder;
  recorder.residuals = Rosenbrock;
  Eigen::VectorXd parameters = Eigen::Vector2d(-1.2, 1.0);
  SolverReport report = DirtyReport();
  EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 2, StandardOptions(), &report));
  EXPECT_TRUE(report.converged);
  EXPECT_NEAR(parameters(0), 1.0, 1e-9);
  EXPECT_NEAR(parameters(1), 1.0, 1e-9);
  // At (-1.2, 1) the residuals are 10 * (1 - 1.44) = -4.4 and 2.2, and 19.36 + 4.84 = 24.2. The
  // comparison allows a few units in the last place, as these decimals are not exact in binary.
  EXPECT_DOUBLE_EQ(report.initialCost, 24.2);
  EXPECT_LT(report.finalCost, 1e-20);
  // Two parameters need four Jacobian evaluations and at most one trial per iteration. This is an
  // upper bound because a run that ends on the step test skips its last trial.
  EXPECT_LE(recorder.Calls(), static_cast<std::size_t>(1 + 5 * report.iterations));

  // Without a report the run is the same.
  ResidualRecorder again;
  // A second recorder keeps the call count of this run apart from the first, so the two can be
  // compared.
  again.residuals = Rosenbrock;
  Eigen::VectorXd unreported = Eigen::Vector2d(-1.2, 1.0);
  EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &again, unreported, 2, StandardOptions(), nullptr));
  ExpectSameParameters(unreported, parameters);
  EXPECT_EQ(again.Calls(), recorder.Calls());
}

TEST(SolveLeastSquares, FitsAnExponentialDecayToExactData) {
  // y_i = 2.5 exp(-1.3 t_i) at t_i = 0.25 i; parameters (amplitude, rate).
  std::vector<double> t, y;
  for (int i = 0; i < 12; ++i) {
    t.push_back(0.25 * i);
    // Uses the time just stored, so data and model share the same t. The data carries no noise,
    // and the true parameters bring the cost down to rounding level.
    y.push_back(2.5 * std::exp(-1.3 * t.back()));
  }
  ResidualRecorder recorder;
  // Captures t and y by reference; both are locals that outlive the solver call. The loop writes
  // t.size() entries, so the residual count of 12 passed below has to match the number of samples.
  recorder.residuals = [&](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t) {
    for (std::size_t i = 0; i < t.size(); ++i) r(i) = x(0) * std::exp(-x(1) * t[i]) - y[i];
  };
  Eigen::VectorXd parameters = Eigen::Vector2d(1.0, 0.5);
  SolverReport report;
  EXPECT_TRUE(SolveLeastSquares(RecordedResidual, &recorder, parameters, 12, StandardOptions(), &report));
  EXPECT_TRUE(report.converged);
  EXPECT_NEAR(parameters(0), 2.5, 1e-9);
  EXPECT_NEAR(parameters(1), 1.3, 1e-9);
  EXPECT_LT(report.finalCost, 1e-20);
}

}  // namespace
}  // namespace orvanta
