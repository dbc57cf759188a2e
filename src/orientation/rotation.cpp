#include "orientation/rotation.h"

#include "interface/finite.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// Written out so that every component has one fixed operation order.
Eigen::Vector3d Cross(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return Eigen::Vector3d(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                         a.x() * b.y() - a.y() * b.x());
}

}  // namespace

Eigen::Vector3d RotateVector3(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  if (!IsFiniteQuaternionValues(q.w(), q.x(), q.y(), q.z()) || !IsFiniteVector3Values(v.x(), v.y(), v.z())) {
    return Eigen::Vector3d::Zero();
  }
  const Eigen::Quaterniond unit = NormalizeOrIdentity(q);
  const Eigen::Vector3d u(unit.x(), unit.y(), unit.z());
  const Eigen::Vector3d c = Cross(u, v);
  const Eigen::Vector3d t(2.0 * c.x(), 2.0 * c.y(), 2.0 * c.z());
  const Eigen::Vector3d ut = Cross(u, t);
  const double w = unit.w();
  return Eigen::Vector3d(v.x() + w * t.x() + ut.x(), v.y() + w * t.y() + ut.y(), v.z() + w * t.z() + ut.z());
}

Eigen::Vector3d GravityBody(const Eigen::Quaterniond& q) { return RotateVector3(Conjugate(q), Eigen::Vector3d(0.0, 0.0, 1.0)); }

}  // namespace orvanta
