#include "solver/residual_function.h"

namespace orvanta {

bool EvaluateResiduals(ResidualFunction residualFunction, void* userData, const Eigen::VectorXd& point,
                       std::int32_t residualCount, Eigen::VectorXd& residuals) {
  residuals.resize(residualCount);
  if (!residualFunction(point, residuals, userData)) return false;
  // The callback may have resized the vector; only exactly m residuals count.
  if (residuals.size() != static_cast<Eigen::Index>(residualCount)) return false;
  return residuals.allFinite();
}

double ResidualCost(const Eigen::VectorXd& residuals) { return residuals.squaredNorm(); }

}  // namespace orvanta
