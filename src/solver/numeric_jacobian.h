// Central-difference estimate of the Jacobian of a residual callback.
#pragma once

#include <cstdint>

#include <Eigen/Dense>

#include "solver/residual_function.h"

namespace orvanta {

// J(i, j) = d r_i / d x_j at `parameters`, m = `residualCount` rows by n
// columns, estimated as (r(x + h e_j) - r(x - h e_j)) / (h + h) with one
// absolute step h = `step` (the parameters' units) for every parameter: the
// calibration's parameters are all of order one, so a relative step would buy
// nothing. Columns are filled in order, j ascending, each evaluating x + h e_j
// before x - h e_j, so that a recorded sequence of calls is reproducible; a
// perturbation lost to rounding gives a zero column. Only the residual
// vectors are tested for finiteness, not the quotients.
//
// False at the first failed evaluation (the columns after it unspecified) or
// for a negative residualCount; true, with no evaluation, when n < 1.
bool NumericJacobian(ResidualFunction residualFunction, void* userData, const Eigen::VectorXd& parameters,
                     std::int32_t residualCount, double step, Eigen::MatrixXd& jacobian);

}  // namespace orvanta
