#include "solver/damped_step.h"

#include <cmath>

namespace orvanta {

Eigen::VectorXd SolveDampedStep(const Eigen::MatrixXd& jacobian, const Eigen::VectorXd& residuals, double damping) {
  Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
  const Eigen::VectorXd gradient = jacobian.transpose() * residuals;
  const Eigen::VectorXd rightHandSide = -gradient;
  normal.diagonal().array() += damping;
  // The status of the factorisation is deliberately not consulted: the caller
  // judges the step by its finiteness.
  const Eigen::LDLT<Eigen::MatrixXd> factorisation(normal);
  return factorisation.solve(rightHandSide);
}

double StepNorm(const Eigen::VectorXd& step) { return std::sqrt(step.squaredNorm()); }

}  // namespace orvanta
