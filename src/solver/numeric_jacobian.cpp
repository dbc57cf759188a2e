/*
 * Estimates derivatives by calling the residual callback twice per parameter, once above and once
 * below the current point. Both points are copies, so the caller's parameters stay untouched even
 * when an evaluation fails. EvaluateResiduals checks each result for size and finiteness before
 * the pair is differenced into a column.
 */
#include "solver/numeric_jacobian.h"

namespace orvanta {
namespace {

// A full copy of x with component j replaced by `value`.
Eigen::VectorXd CopyWithComponent(const Eigen::VectorXd& x, Eigen::Index j, double value) {
  Eigen::VectorXd copy = x;
  copy(j) = value;
  return copy;
}

// Column j = (plus - minus) / divisor, entry by entry, a true division each.
void WriteDifferenceColumn(const Eigen::VectorXd& plus, const Eigen::VectorXd& minus, double divisor,
                           Eigen::Index j, Eigen::MatrixXd& jacobian) {
  // Indexing stays in range because EvaluateResiduals has already rejected vectors whose size is
  // not the row count.
  for (Eigen::Index i = 0; i < jacobian.rows(); ++i) jacobian(i, j) = (plus(i) - minus(i)) / divisor;
}

}  // namespace

bool NumericJacobian(ResidualFunction residualFunction, void* userData, const Eigen::VectorXd& parameters,
                     std::int32_t residualCount, double step, Eigen::MatrixXd& jacobian) {
  if (residualCount < 0) return false;
  const Eigen::Index n = parameters.size();
  jacobian.resize(residualCount, n);
  if (n < 1) return true;

  // Twice the nominal step: x = 1 with step 0.5 is evaluated at 1.5 and 0.5, then divided by 1.
  const double divisor = step + step;
  Eigen::VectorXd plusResiduals(residualCount);
  Eigen::VectorXd minusResiduals(residualCount);
  for (Eigen::Index j = 0; j < n; ++j) {
    const Eigen::VectorXd plus = CopyWithComponent(parameters, j, parameters(j) + step);
    const Eigen::VectorXd minus = CopyWithComponent(parameters, j, parameters(j) - step);
    if (!EvaluateResiduals(residualFunction, userData, plus, residualCount, plusResiduals)) return false;
    if (!EvaluateResiduals(residualFunction, userData, minus, residualCount, minusResiduals)) return false;
    WriteDifferenceColumn(plusResiduals, minusResiduals, divisor, j, jacobian);
  }
  return true;
}

}  // namespace orvanta
