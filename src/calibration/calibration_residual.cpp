/*
 * Measures, for each pose mean, how far its corrected squared length lies from gravity squared.
 * All inputs besides the parameters arrive through `userData`, and every check on them that needs
 * no pose mean runs before `residuals` is touched.
 */
#include "calibration/calibration_residual.h"

#include "calibration/scale_bounds.h"
#include "interface/finite.h"

namespace orvanta {

bool CalibrationResidual(const Eigen::VectorXd& parameters, Eigen::VectorXd& residuals, void* userData) {
  if (userData == nullptr) return false;
  const auto& data = *static_cast<const CalibrationResidualData*>(userData);
  if (parameters.size() != kCalibrationParameterCount || data.poseMeans.empty()) return false;
  if (!IsFinite(data.gravity) || !(data.gravity > 0.0)) return false;
  if (!ScalesWithinBounds(parameters, data.minScale, data.maxScale)) return false;

  const auto count = static_cast<Eigen::Index>(data.poseMeans.size());
  if (residuals.size() != count) residuals.resize(count);
  const double gravitySquared = data.gravity * data.gravity;
  for (Eigen::Index i = 0; i < count; ++i) {
    const Eigen::Vector3d& m = data.poseMeans[static_cast<std::size_t>(i)];
    // A bad mean stops the loop midway, so after a false return `residuals` may be resized and
    // only partly filled.
    if (!IsFiniteVector3Values(m.x(), m.y(), m.z())) return false;
    const double ux = (m.x() - parameters[0]) * parameters[3];
    const double uy = (m.y() - parameters[1]) * parameters[4];
    const double uz = (m.z() - parameters[2]) * parameters[5];
    residuals[i] = ux * ux + uy * uy + uz * uz - gravitySquared;
  }
  return residuals.allFinite();
}

}  // namespace orvanta
