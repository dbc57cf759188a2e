// Rotation of a vector by an attitude: v' = q (x) (0, v) (x) q*.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace orvanta {

// v rotated by q (normalised first). Any non-finite component of q or v gives
// (0, 0, 0); a q shorter than 1e-12 becomes the identity, so v comes back
// unchanged. With u the vector part of the unit q: t = 2 (u x v),
// v' = v + w t + u x t.
Eigen::Vector3d RotateVector3(const Eigen::Quaterniond& q, const Eigen::Vector3d& v);

// World +z seen in body coordinates, RotateVector3(q*, (0, 0, 1)) with the
// conjugate of q as given: the direction a still accelerometer reads.
Eigen::Vector3d GravityBody(const Eigen::Quaterniond& q);

}  // namespace orvanta
