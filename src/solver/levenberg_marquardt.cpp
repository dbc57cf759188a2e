#include "solver/levenberg_marquardt.h"

#include "interface/finite.h"
#include "solver/damped_step.h"
#include "solver/numeric_jacobian.h"

namespace orvanta {
namespace {

// The callback of a run with its user data and residual count m.
struct Problem {
  ResidualFunction residualFunction;
  void* userData;
  std::int32_t residualCount;
};

// What the iteration carries besides the caller's parameters: the residuals r
// and cost E at the last accepted point, the damping lambda, the steps solved
// k and whether a tolerance test fired.
struct RunState {
  Eigen::VectorXd residuals;
  double cost = 0.0;
  double damping = 0.0;
  std::int32_t iterations = 0;
  bool converged = false;
};

enum class IterationEnd { kContinue, kStop, kFail };

bool HasValidSizes(Eigen::Index parameterCount, std::int32_t residualCount) {
  if (parameterCount < 1 || residualCount < 1) return false;
  return static_cast<Eigen::Index>(residualCount) >= parameterCount;
}

bool AreOptionsFinite(const SolverOptions& options) {
  return IsFinite(options.jacobianStep) && IsFinite(options.initialDamping) && IsFinite(options.dampingIncrease) &&
         IsFinite(options.dampingDecrease) && IsFinite(options.stepTolerance) && IsFinite(options.costTolerance);
}

bool AreOptionsInRange(const SolverOptions& options) {
  return options.jacobianStep > 0.0 && options.initialDamping > 0.0 && options.dampingIncrease > 1.0 &&
         options.dampingDecrease > 0.0 && options.dampingDecrease < 1.0 && options.stepTolerance >= 0.0 &&
         options.costTolerance >= 0.0;
}

bool AreOptionsValid(const SolverOptions& options) {
  if (options.maxIterations < 1) return false;
  if (!AreOptionsFinite(options)) return false;
  return AreOptionsInRange(options);
}

// Evaluates x + delta. The step is accepted exactly when that evaluation
// succeeds and lowers the cost strictly; lambda then moves from the
// iteration's starting value lambda0 either way.
IterationEnd TryStep(const Problem& problem, const SolverOptions& options, const Eigen::VectorXd& step,
                     double startDamping, Eigen::VectorXd& parameters, RunState& state) {
  const Eigen::VectorXd trialParameters = parameters + step;
  Eigen::VectorXd trialResiduals;
  const bool evaluated = EvaluateResiduals(problem.residualFunction, problem.userData, trialParameters,
                                           problem.residualCount, trialResiduals);
  const double trialCost = evaluated ? ResidualCost(trialResiduals) : 0.0;
  if (!evaluated || !(state.cost > trialCost)) {
    state.damping = options.dampingIncrease * startDamping;
    return IterationEnd::kContinue;
  }
  const double decrease = state.cost - trialCost;
  parameters = trialParameters;
  state.residuals.swap(trialResiduals);
  state.cost = trialCost;
  state.damping = options.dampingDecrease * startDamping;
  if (options.costTolerance >= decrease) {
    state.converged = true;
    return IterationEnd::kStop;
  }
  return IterationEnd::kContinue;
}

// One iteration: a fresh Jacobian at the current point, the damped step from
// lambda0, the step test, then the trial.
IterationEnd RunIteration(const Problem& problem, const SolverOptions& options, Eigen::VectorXd& parameters,
                          RunState& state) {
  const double startDamping = state.damping;
  Eigen::MatrixXd jacobian;
  if (!NumericJacobian(problem.residualFunction, problem.userData, parameters, problem.residualCount,
                       options.jacobianStep, jacobian)) {
    return IterationEnd::kFail;
  }
  const Eigen::VectorXd step = SolveDampedStep(jacobian, state.residuals, startDamping);
  if (!step.allFinite()) return IterationEnd::kFail;
  ++state.iterations;
  // A step this small is not applied, and lambda stays as it produced it.
  if (options.stepTolerance >= StepNorm(step)) {
    state.converged = true;
    return IterationEnd::kStop;
  }
  return TryStep(problem, options, step, startDamping, parameters, state);
}

void ReportStart(const RunState& state, SolverReport* report) {
  if (report == nullptr) return;
  report->initialCost = state.cost;
  report->finalCost = state.cost;
  report->finalDamping = state.damping;
}

void ReportEnd(const RunState& state, SolverReport* report) {
  if (report == nullptr) return;
  report->converged = state.converged;
  report->iterations = state.iterations;
  report->finalCost = state.cost;
  report->finalDamping = state.damping;
}

}  // namespace

bool SolveLeastSquares(ResidualFunction residualFunction, void* userData, Eigen::VectorXd& parameters,
                       std::int32_t residualCount, const SolverOptions& options, SolverReport* report) {
  // Cleared before any test, so that a rejected call leaves an all-zero report.
  if (report != nullptr) *report = SolverReport{};
  if (!HasValidSizes(parameters.size(), residualCount)) return false;
  if (!parameters.allFinite()) return false;
  if (!AreOptionsValid(options)) return false;

  const Problem problem{residualFunction, userData, residualCount};
  RunState state;
  if (!EvaluateResiduals(residualFunction, userData, parameters, residualCount, state.residuals)) return false;
  state.cost = ResidualCost(state.residuals);
  state.damping = options.initialDamping;
  ReportStart(state, report);

  for (;;) {
    const IterationEnd end = RunIteration(problem, options, parameters, state);
    if (end == IterationEnd::kFail) return false;
    if (end == IterationEnd::kStop) break;
    if (state.iterations >= options.maxIterations) break;
  }
  ReportEnd(state, report);
  return true;
}

}  // namespace orvanta
