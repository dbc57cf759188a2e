// Attitudes relative to a reference attitude r.
//
// Body form db = r* (x) q, so q = r (x) db: the turn after r about the
// reference body's axes. World form dw = q (x) r*, so q = dw (x) r: the turn
// before r about the world axes. dw = r (x) db (x) r*. Both use the conjugate,
// never the inverse, and normalise at the end.
#pragma once

#include <Eigen/Geometry>

namespace orvanta {

// NormalizeOrIdentity(r* (x) q) on q and r as given: a non-finite input, or
// lengths whose product is below 1e-12, give the identity.
Eigen::Quaterniond BodyRelativeQuaternion(const Eigen::Quaterniond& q, const Eigen::Quaterniond& r);

// NormalizeOrIdentity(q^ (x) r^*) with q^, r^ each normalised first: a
// non-finite or near-zero input counts as the identity.
Eigen::Quaterniond WorldRelativeQuaternion(const Eigen::Quaterniond& q, const Eigen::Quaterniond& r);

}  // namespace orvanta
