// Levenberg-Marquardt minimiser of a sum of squared residuals, with identity
// damping lambda * I, a central-difference Jacobian and an LDLT solve of the
// damped normal equations. Internal to the library: no export reaches it.
#pragma once

#include <cstdint>

#include <Eigen/Dense>

#include "solver/residual_function.h"

namespace orvanta {

// Settings of one run. Every field must be set by the caller; the zero
// defaults are all invalid (except the tolerances), so a forgotten field makes
// the run fail validation instead of running with a guess. Units of h and the
// step tolerance are those of the parameters; the cost tolerance is in cost
// units (squared residual units).
struct SolverOptions {
  // Largest number of steps solved in one run; valid when >= 1.
  std::int32_t maxIterations = 0;
  // Absolute finite-difference step h of the Jacobian; valid when finite and > 0.
  double jacobianStep = 0.0;
  // lambda at the start of the run; valid when finite and > 0.
  double initialDamping = 0.0;
  // lambda = dampingIncrease * lambda0 after a rejected step, where lambda0 is
  // the damping at the start of that iteration; valid when finite and > 1.0.
  double dampingIncrease = 0.0;
  // lambda = dampingDecrease * lambda0 after an accepted step; valid when
  // finite, > 0 and < 1.0.
  double dampingDecrease = 0.0;
  // Converged when stepTolerance >= sqrt(delta.squaredNorm()), tested on every
  // solved step before its trial (inclusive: 0 stops only on a zero step);
  // valid when finite and >= 0.
  double stepTolerance = 0.0;
  // Converged when costTolerance >= E - E_t, the cost decrease of an accepted
  // step (inclusive; with 0 it never fires, since accepted decreases are
  // positive); valid when finite and >= 0.
  double costTolerance = 0.0;
};

// Outcome of one run. Set to false, 0, 0.0, 0.0, 0.0 before anything else;
// initialCost, finalCost and finalDamping are then set once the start
// evaluation succeeds, and converged, iterations, finalCost and finalDamping
// again at the normal end of the run. A run that fails after the start keeps
// the values of the start (iterations 0, finalCost = initialCost,
// finalDamping = initialDamping).
struct SolverReport {
  // True when a tolerance test ended the run; false when the iteration limit
  // ended it, and after a failed run.
  bool converged = false;
  // Steps solved at the normal end of the run.
  std::int32_t iterations = 0;
  // Cost at the start parameters (sum of squared residuals).
  double initialCost = 0.0;
  // Cost at the final parameters, the last accepted point.
  double finalCost = 0.0;
  // lambda at the end of the run, after the last update.
  double finalDamping = 0.0;
};

// Minimises E(x) = r(x).squaredNorm() over x = `parameters` (n entries,
// updated in place) with m = `residualCount` residuals from
// `residualFunction`, which receives `userData` unchanged on every call.
//
// A step is accepted only when its trial point evaluates and strictly lowers
// the cost, so `parameters` always holds the last accepted point, also when
// the run fails after accepted steps; the cost never rises. True when the
// run ends normally, converged (a tolerance fired) or at the iteration limit
// (the report tells which); false on invalid input (n < 1, m < n, a
// non-finite parameter, an invalid option: nothing evaluated, nothing
// changed), a failed start evaluation, a failed Jacobian or a non-finite step.
// At most 1 + maxIterations (2n + 1) evaluations. `report` may be null.
// Nothing is thrown except std::bad_alloc while sizing vectors and matrices.
bool SolveLeastSquares(ResidualFunction residualFunction, void* userData, Eigen::VectorXd& parameters,
                       std::int32_t residualCount, const SolverOptions& options, SolverReport* report);

}  // namespace orvanta
