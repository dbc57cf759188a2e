#include "orientation/yaw_pitch_roll.h"

#include <cmath>

#include "elementary/elementary.h"
#include "interface/finite.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// An elementary rotation built as an angle-axis value converts: w = cos(a/2),
// vector = sin(a/2) * axis (so the off-axis zeros carry the sign of the sine).
Eigen::Quaterniond ElementaryRotation(double angle, double axisX, double axisY, double axisZ) {
  const double half = angle * 0.5;
  const double s = Sin(half);
  return Eigen::Quaterniond(Cos(half), s * axisX, s * axisY, s * axisZ);
}

}  // namespace

Eigen::Quaterniond QuaternionFromYawPitchRoll(double yaw, double pitch, double roll) {
  if (!IsFinite(yaw) || !IsFinite(pitch) || !IsFinite(roll)) return IdentityQuaternionValue();
  const Eigen::Quaterniond qYaw = ElementaryRotation(yaw, 0.0, 0.0, 1.0);
  const Eigen::Quaterniond qPitch = ElementaryRotation(-pitch, 0.0, 1.0, 0.0);
  const Eigen::Quaterniond qRoll = ElementaryRotation(roll, 1.0, 0.0, 0.0);
  return NormalizeOrIdentity(Multiply(Multiply(qYaw, qPitch), qRoll));
}

YawPitchRoll YawPitchRollFromQuaternion(const Eigen::Quaterniond& q) {
  const Eigen::Quaterniond u = NormalizeOrIdentity(q);
  const double w = u.w(), x = u.x(), y = u.y(), z = u.z();
  double s = 2.0 * x * z - 2.0 * w * y;
  if (s > 1.0) s = 1.0;
  if (s < -1.0) s = -1.0;
  YawPitchRoll angles;
  angles.pitch = Asin(s);
  // |cos(pitch)| <= kGimbalLockCosine exactly when s = +-1: pitch = +-pi/2
  // rounded has a cosine of 6e-17, while the nearest s below 1, 1 - 2^-53,
  // gives a pitch 1.5e-8 from pi/2 and a cosine of 1.5e-8, far from the limit
  // for an arc sine and a cosine within an ulp.
  if (elementary::Abs(s) != 1.0) {
    angles.roll = Atan2(2.0 * y * z + 2.0 * w * x, 1.0 - (2.0 * y * y + 2.0 * x * x));
    angles.yaw = Atan2(2.0 * x * y + 2.0 * w * z, 1.0 - (2.0 * z * z + 2.0 * y * y));
  } else {
    angles.roll = 0.0;
    angles.yaw = Atan2(2.0 * w * z - 2.0 * x * y, 1.0 - (2.0 * z * z + 2.0 * x * x));
  }
  return angles;
}

}  // namespace orvanta
