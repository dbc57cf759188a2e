// The residual callback of the least-squares solver and the one rule by which
// the solver accepts an evaluation of it.
#pragma once

#include <cstdint>

#include <Eigen/Dense>

namespace orvanta {

// Residual callback: fills `residuals` with r(parameters) and returns true on
// success.
//   parameters  the point x (n entries, read only; the caller's units).
//   residuals   arrives sized to m entries with unspecified contents; the
//               function writes one residual per entry and may resize it.
//   userData    the opaque pointer given to the solver, passed unchanged to
//               every call; the solver never reads or writes through it.
// The solver calls it sequentially on the calling thread. It must not throw
// (std::bad_alloc excepted).
using ResidualFunction = bool (*)(const Eigen::VectorXd& parameters, Eigen::VectorXd& residuals, void* userData);

// One evaluation as the solver counts it: `residuals` is resized to
// `residualCount` (m >= 0) and handed to the callback at `point`. The
// evaluation succeeds only when the callback returns true, `residuals` then
// has exactly m entries and every entry is finite (allFinite(); an empty
// vector is finite). On failure `residuals` holds whatever the callback left.
bool EvaluateResiduals(ResidualFunction residualFunction, void* userData, const Eigen::VectorXd& point,
                       std::int32_t residualCount, Eigen::VectorXd& residuals);

// Cost of a residual vector: its squaredNorm(), the plain sum of squared
// residuals (no factor 1/2), in the squared units of the residuals.
double ResidualCost(const Eigen::VectorXd& residuals);

}  // namespace orvanta
