// The damped Gauss-Newton step of the Levenberg-Marquardt iteration, and the
// step norm the driver compares with its step tolerance.
#pragma once

#include <Eigen/Dense>

namespace orvanta {

// delta (n entries, the parameters' units) solving
// (J^T J + damping I) delta = -(J^T r) for J = `jacobian` (m by n) and
// r = `residuals`, by Eigen's LDLT. The damping is the identity times lambda,
// not scaled by the diagonal of J^T J, so a parameter the residuals do not
// see (a zero column) gets a zero step instead of a division by zero. The
// factorisation's status is not read: a failed solve shows as a non-finite
// delta, which the caller tests. J^T r = 0 gives exactly the zero step.
Eigen::VectorXd SolveDampedStep(const Eigen::MatrixXd& jacobian, const Eigen::VectorXd& residuals, double damping);

// Euclidean norm of a step: sqrt of its squaredNorm().
double StepNorm(const Eigen::VectorXd& step);

}  // namespace orvanta
