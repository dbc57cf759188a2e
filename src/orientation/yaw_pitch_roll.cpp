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
  const AngleArguments a = AngleArgumentsOfUnit(RenormalizeOrIdentity(v));
  YawPitchRoll angles;
  angles.pitch = Asin(a.sinPitch);
  // Both arc tangents in one two-lane pass of atan2's kernel, which has the
  // bits of Atan2 on its domain (a vertical body x axis needs no roll and
  // lends its lane the arguments 0, 1).
  const double rollY = a.bodyXVertical ? 0.0 : a.rollY, rollX = a.bodyXVertical ? 1.0 : a.rollX;
  if (elementary::InAtan2KernelDomain(rollY, rollX) && elementary::InAtan2KernelDomain(a.yawY, a.yawX)) [[likely]] {
    const double ys[2] = {rollY, a.yawY}, xs[2] = {rollX, a.yawX};
    double atan2s[2];
    for (int k = 0; k < 2; ++k) atan2s[k] = elementary::Atan2Kernel(ys[k], xs[k]);
    angles.roll = a.bodyXVertical ? 0.0 : atan2s[0];
    angles.yaw = atan2s[1];
  } else {
    angles.roll = a.bodyXVertical ? 0.0 : Atan2(a.rollY, a.rollX);
    angles.yaw = Atan2(a.yawY, a.yawX);
  }
  return angles;
}

}  // namespace orvanta
