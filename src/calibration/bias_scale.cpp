/*
 * Removes the bias from one sample and scales the remainder axis by axis, with the zero vector as
 * the answer to non-finite input.
 */
#include "calibration/bias_scale.h"

#include "interface/finite.h"

namespace orvanta {

Eigen::Vector3d ApplyBiasScale(const Eigen::Vector3d& raw, const Eigen::Vector3d& bias,
                               const Eigen::Vector3d& scale) {
  if (!IsFiniteVector3Values(raw.x(), raw.y(), raw.z()) || !IsFiniteVector3Values(bias.x(), bias.y(), bias.z()) ||
      !IsFiniteVector3Values(scale.x(), scale.y(), scale.z())) {
    return Eigen::Vector3d::Zero();
  }
  // The bias is subtracted before scaling: raw 10.0, bias 0.2 and scale 0.5 give 4.9, not 4.8.
  return Eigen::Vector3d((raw.x() - bias.x()) * scale.x(), (raw.y() - bias.y()) * scale.y(),
                         (raw.z() - bias.z()) * scale.z());
}

}  // namespace orvanta
