// Quaternion core: the product, the conjugate and the one safe normalisation.
//
// Quaternions are Eigen::Quaterniond (coefficients stored x, y, z, w). A unit
// quaternion q is an attitude that carries body coordinates into world
// coordinates: p_world = q (x) (0, p_body) (x) q*. No operation canonicalises
// the sign: q and -q are the same rotation and results keep the sign the
// arithmetic gives. Nothing here allocates.
#pragma once

#include <Eigen/Geometry>

namespace orvanta {

// Norms below this are too small to divide by; a norm of exactly this value
// is still normalised.
inline constexpr double kMinimumNorm = 1e-12;

inline Eigen::Quaterniond IdentityQuaternionValue() { return Eigen::Quaterniond(1.0, 0.0, 0.0, 0.0); }

// Hamilton product p (x) q, not normalised, each component summed left to
// right in the order written (the results are bit-reproducible):
//   w = pw qw - px qx - py qy - pz qz
//   x = pw qx + px qw + py qz - pz qy
//   y = pw qy - px qz + py qw + pz qx
//   z = pw qz + px qy - py qx + pz qw
Eigen::Quaterniond Multiply(const Eigen::Quaterniond& p, const Eigen::Quaterniond& q);

// (w, -x, -y, -z); never the inverse. Non-finite values pass through.
Eigen::Quaterniond Conjugate(const Eigen::Quaterniond& q);

// q divided by sqrt(w^2 + x^2 + y^2 + z^2). A non-finite component or a norm
// below kMinimumNorm gives the identity. When every component is finite but
// the sum of squares overflows, the components are first divided by the
// largest magnitude among them, so the result is still a unit quaternion.
Eigen::Quaterniond NormalizeOrIdentity(const Eigen::Quaterniond& q);

// Rotation by angle (rad, right-handed) about the axis (any length). A
// non-finite argument or an axis shorter than kMinimumNorm gives the identity.
// The axis is normalised first, then scaled by sin(angle / 2); an axis whose
// squared length overflows is first divided by its largest magnitude.
Eigen::Quaterniond QuaternionFromAxisAngle(double axisX, double axisY, double axisZ, double angle);

}  // namespace orvanta
