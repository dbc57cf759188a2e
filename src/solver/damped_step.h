// The damped Gauss-Newton step of the Levenberg-Marquardt iteration, and the
// step norm the driver compares with its step tolerance.
#pragma once

#include <Eigen/Dense>

namespace orvanta {

// Solves (J^T J + damping * I) delta = -(J^T r) for delta (n entries, in the
// parameters' units), where J = `jacobian` (m by n) and r = `residuals`
// (m entries):
//   A = J^T J, the full n by n dense product (every entry, not one triangle);
//   b = -(J^T r);
//   damping (lambda > 0) is added to each diagonal entry of A only; the
//   identity is not scaled by the diagonal of J^T J;
//   A is factorised by Eigen's default LDLT (lower triangle, symmetric
//   pivoting) and A delta = b solved with it.
// The decomposition's status is not inspected: a numerically failed solve
// shows as a non-finite delta, which the caller tests. With J^T r = 0 the step
// is exactly zero; a zero column of J gives a zero step component.
Eigen::VectorXd SolveDampedStep(const Eigen::MatrixXd& jacobian, const Eigen::VectorXd& residuals, double damping);

// Euclidean norm of a step: sqrt of its squaredNorm().
double StepNorm(const Eigen::VectorXd& step);

}  // namespace orvanta
