/*
 * Rotates a vector by an attitude, testing for non-finite input before normalisation, which would
 * otherwise turn a bad q into the identity and return v unrotated.
 */
#include "orientation/rotation.h"

#include "interface/finite.h"
#include "orientation/quaternion.h"

namespace orvanta {

Eigen::Vector3d RotateVector3(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  if (!IsFiniteQuaternionValues(q.w(), q.x(), q.y(), q.z()) || !IsFiniteVector3Values(v.x(), v.y(), v.z())) {
    return Eigen::Vector3d::Zero();
  }
  return RotateByUnit(NormalizeValuesOrIdentity(ValuesOf(q)), v);
}

Eigen::Vector3d GravityBody(const Eigen::Quaterniond& q) {
  return RotateVector3(Conjugate(q), Eigen::Vector3d(0.0, 0.0, 1.0));
}

}  // namespace orvanta
