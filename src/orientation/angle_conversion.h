// The arithmetic of the yaw/pitch/roll conversions, written once for the
// per-sample functions (yaw_pitch_roll.cpp) and the block loops
// (conversion_blocks.cpp): each calls these with its own elementary functions
// (the full-domain ones, or the kernels on their domains, which give the same
// bits there), so both give the same bits for every sample. Inline and free
// of branches, so that the block loops vectorise over them.
#pragma once

#include "elementary/elementary.h"
#include "orientation/quaternion.h"

namespace orvanta {

// What the angles of a unit quaternion are taken from: pitch = asin(sinPitch),
// roll = atan2(rollY, rollX) unless the body x axis is vertical (then roll is
// 0), yaw = atan2(yawY, yawX).
struct AngleArguments {
  double sinPitch;
  bool bodyXVertical;
  double rollY, rollX;
  double yawY, yawX;
};

// The arguments of the angles of the unit quaternion u. s = 2xz - 2wy is
// clamped to [-1, 1] by its own sign rather than by constants: a constant
// path would be folded into a branch of its own, which stops a loop from
// vectorising.
//
// The body x axis counts as vertical when |cos(pitch)| <= 1e-12, which is
// exactly when the clamped s is +-1: pitch = +-pi/2 rounded has a cosine of
// 6e-17, while the nearest s below 1, 1 - 2^-53, gives a pitch 1.5e-8 from
// pi/2 and a cosine of 1.5e-8, far from the limit for an arc sine and a cosine
// within an ulp. Then roll is reported as 0 and the whole turn about the
// vertical as yaw: yaw + roll at pitch +pi/2, yaw - roll at -pi/2.
inline AngleArguments AngleArgumentsOfUnit(const QuaternionValues& u) {
  using elementary::Select;
  const double w = u.w, x = u.x, y = u.y, z = u.z;
  double s = 2.0 * x * z - 2.0 * w * y;
  s = Select(elementary::Abs(s) > 1.0, elementary::WithSignOf(1.0, s), s);
  const bool vertical = elementary::Abs(s) == 1.0;
  return {s,
          vertical,
          2.0 * y * z + 2.0 * w * x,
          1.0 - (2.0 * y * y + 2.0 * x * x),
          Select(vertical, 2.0 * w * z - 2.0 * x * y, 2.0 * x * y + 2.0 * w * z),
          Select(vertical, 1.0 - (2.0 * z * z + 2.0 * x * x), 1.0 - (2.0 * z * z + 2.0 * y * y))};
}

// The cosine and sine of half an angle.
struct HalfAngle {
  double cos, sin;
};

// qYaw (x) qPitch (x) qRoll, not normalised, from the half angles of yaw, of
// -pitch (the sign is changed before halving) and of roll. Each elementary
// rotation is built as an angle-axis value converts, w = cos and vector =
// sin * axis, so that the off-axis zeros carry the sign of the sine.
inline QuaternionValues ProductOfElementaryRotations(HalfAngle yaw, HalfAngle minusPitch, HalfAngle roll) {
  const QuaternionValues qYaw{yaw.cos, yaw.sin * 0.0, yaw.sin * 0.0, yaw.sin * 1.0};
  const QuaternionValues qPitch{minusPitch.cos, minusPitch.sin * 0.0, minusPitch.sin * 1.0, minusPitch.sin * 0.0};
  const QuaternionValues qRoll{roll.cos, roll.sin * 1.0, roll.sin * 0.0, roll.sin * 0.0};
  return MultiplyValues(MultiplyValues(qYaw, qPitch), qRoll);
}

}  // namespace orvanta
