// The residual of the accelerometer calibration that the least-squares solver
// minimises.
#pragma once

#include <Eigen/Core>

#include "interface/sequences.h"

namespace orvanta {

// What CalibrationResidual reads through the solver's userData; owned by one
// calibration call and only read.
struct CalibrationResidualData {
  SampleSequence poseMeans;  // accelerometer pose means in pose order (six in a calibration)
  double gravity = 0.0;      // magnitude of gravity, acceleration unit of the samples
  double minScale = 0.0;     // smallest scale factor allowed (inclusive)
  double maxScale = 0.0;     // largest scale factor allowed (inclusive)
};

// A ResidualFunction. For parameters (bias x, y, z, scale x, y, z) and each
// pose mean m_i in order: u = (m_i - bias) x scale per axis and
// r_i = u.x^2 + u.y^2 + u.z^2 - gravity^2, summed left to right, in the square
// of the acceleration unit (zero when the calibration maps m_i onto the
// sphere of radius gravity). `residuals` is resized to the number of pose
// means only when its size differs.
//
// `userData` points to a CalibrationResidualData. Returns false when it is
// null, the vector does not have 6 entries, poseMeans is empty, gravity is
// not finite and > 0, ScalesWithinBounds fails, a pose mean has a non-finite
// component, or a residual is not finite.
bool CalibrationResidual(const Eigen::VectorXd& parameters, Eigen::VectorXd& residuals, void* userData);

}  // namespace orvanta
