// Central-difference estimate of the Jacobian of a residual callback.
#pragma once

#include <cstdint>

#include <Eigen/Dense>

#include "solver/residual_function.h"

namespace orvanta {

// Estimates J(i, j) = d r_i / d x_j at `parameters` (n = its size) by central
// differences with the absolute step `step` (h, in the parameters' units; the
// same h for every parameter, whatever its magnitude).
//
// `jacobian` is first resized to m = `residualCount` rows by n columns
// (column-major), then filled column by column, j ascending. For column j the
// callback sees x + h e_j, then x - h e_j (full copies of x with component j
// replaced by x_j + h and x_j - h), so the calls run x + h e_0, x - h e_0,
// x + h e_1, ... Each entry is (r_plus(i) - r_minus(i)) / (h + h): the
// divisor is formed as a sum and each entry divided by it. The quotients are
// not tested for finiteness; only the residual vectors are (EvaluateResiduals).
//
// Returns true when all n columns were computed (at once, with no evaluation,
// when n < 1). Returns false at the first failed evaluation, with no further
// call: columns before the failing one hold their values, the rest are
// unspecified. A parameter whose perturbation is lost to rounding
// (x_j + h == x_j == x_j - h) gets an all-zero column. A negative
// `residualCount` returns false without an evaluation.
bool NumericJacobian(ResidualFunction residualFunction, void* userData, const Eigen::VectorXd& parameters,
                     std::int32_t residualCount, double step, Eigen::MatrixXd& jacobian);

}  // namespace orvanta
