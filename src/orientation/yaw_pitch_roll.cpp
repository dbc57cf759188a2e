#include "orientation/yaw_pitch_roll.h"

#include "elementary/elementary.h"
#include "interface/finite.h"
#include "orientation/angle_conversion.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

HalfAngle HalfAngleOf(double angle) {
  const double half = angle * 0.5;
  return {Cos(half), Sin(half)};
}

}  // namespace

Eigen::Quaterniond QuaternionFromYawPitchRoll(double yaw, double pitch, double roll) {
  if (!IsFinite(yaw) || !IsFinite(pitch) || !IsFinite(roll)) return IdentityQuaternionValue();
  const QuaternionValues q = ProductOfElementaryRotations(HalfAngleOf(yaw), HalfAngleOf(-pitch), HalfAngleOf(roll));
  return QuaternionOf(NormalizeValuesOrIdentity(q));
}

YawPitchRoll YawPitchRollFromQuaternion(const Eigen::Quaterniond& q) {
  const QuaternionValues v = ValuesOf(q);
  const AngleArguments a = AngleArgumentsOfUnit(HasUnitNorm(v) ? v : NormalizeValuesOrIdentity(v));
  YawPitchRoll angles;
  angles.pitch = Asin(a.sinPitch);
  angles.roll = a.bodyXVertical ? 0.0 : Atan2(a.rollY, a.rollX);
  angles.yaw = Atan2(a.yawY, a.yawX);
  return angles;
}

}  // namespace orvanta
