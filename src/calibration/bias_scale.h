// The per-axis sensor model applied to one sample.
#pragma once

#include <Eigen/Core>

namespace orvanta {

// (raw - bias) x scale on each axis, raw and bias in the unit of the samples,
// scale dimensionless. (0, 0, 0) when any of the nine values is not finite.
Eigen::Vector3d ApplyBiasScale(const Eigen::Vector3d& raw, const Eigen::Vector3d& bias,
                               const Eigen::Vector3d& scale);

}  // namespace orvanta
