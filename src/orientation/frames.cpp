/*
 * Expresses one attitude relative to another; the body form judges the raw product, while the
 * world form first normalises each input separately.
 */
#include "orientation/frames.h"

#include "orientation/quaternion.h"

namespace orvanta {

Eigen::Quaterniond BodyRelativeQuaternion(const Eigen::Quaterniond& q, const Eigen::Quaterniond& r) {
  return NormalizeOrIdentity(Multiply(Conjugate(r), q));
}

Eigen::Quaterniond WorldRelativeQuaternion(const Eigen::Quaterniond& q, const Eigen::Quaterniond& r) {
  return NormalizeOrIdentity(Multiply(NormalizeOrIdentity(q), Conjugate(NormalizeOrIdentity(r))));
}

}  // namespace orvanta
