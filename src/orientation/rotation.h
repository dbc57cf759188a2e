// Rotation of a vector by an attitude: v' = q (x) (0, v) (x) q*.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "orientation/quaternion.h"

namespace orvanta {

// v rotated by q (normalised first). Any non-finite component of q or v gives
// (0, 0, 0); a q shorter than 1e-12 becomes the identity, so v comes back
// unchanged. With u the vector part of the unit q: t = 2 (u x v),
// v' = v + w t + u x t.
Eigen::Vector3d RotateVector3(const Eigen::Quaterniond& q, const Eigen::Vector3d& v);

// The arithmetic of RotateVector3 once q is normalised: v rotated by `unit`,
// a NormalizeOrIdentity result, with no test and no normalisation of its own.
// For callers that hold the normalised attitude already; every cross product
// is written out in one fixed order.
inline Eigen::Vector3d RotateByUnit(const QuaternionValues& unit, const Eigen::Vector3d& v) {
  const double ux = unit.x, uy = unit.y, uz = unit.z, w = unit.w;
  // t = 2 (u x v)
  const double tx = 2.0 * (uy * v.z() - uz * v.y());
  const double ty = 2.0 * (uz * v.x() - ux * v.z());
  const double tz = 2.0 * (ux * v.y() - uy * v.x());
  // v + w t + u x t
  return Eigen::Vector3d(v.x() + w * tx + (uy * tz - uz * ty), v.y() + w * ty + (uz * tx - ux * tz),
                         v.z() + w * tz + (ux * ty - uy * tx));
}

// World +z seen in body coordinates, RotateVector3(q*, (0, 0, 1)) with the
// conjugate of q as given: the direction a still accelerometer reads.
Eigen::Vector3d GravityBody(const Eigen::Quaterniond& q);

}  // namespace orvanta
