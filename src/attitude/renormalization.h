// NormalizeOrIdentity of attitudes that are unit quaternions already.
//
// Every propagation step begins by normalising the attitude that the previous
// step ended with, itself a NormalizeOrIdentity result, and the Mahony step
// normalises it twice (once for the state, once more inside the rotation and
// the first-order step it calls). Such a quaternion is unit up to rounding:
// its sum of squares s, formed in NormalizeOrIdentity's order, lies within a
// few units in the last place of 1. When s is 1 or 1 + 2^-52, the only two
// doubles whose correctly rounded square root is exactly 1 (the root of
// 1 - 2^-53 rounds to 1 - 2^-53, that of 1 + 2^-51 to 1 + 2^-52),
// NormalizeOrIdentity divides every component by 1 and so returns its input
// bit for bit, signs of zero included: the input is a fixed point, and
// normalising it any number of times gives it back. About two thirds of the
// attitudes of a moving sensor are fixed points; nearly all the others are
// after one normalisation.
//
// RenormalizeOrIdentity (orientation/quaternion.h) and the twice-applied form
// below test s (HasUnitNorm) and return the input when it is a fixed point,
// and otherwise normalise as NormalizeOrIdentity does: the results are its
// results. The test is a branch, not a selection, so that the common case
// leaves the square root and the divisions off the dependency chain of the
// steps; only the branch's outcome waits for s.
#pragma once

#include "orientation/quaternion.h"

namespace orvanta {

// NormalizeValuesOrIdentity(NormalizeValuesOrIdentity(q)), bit for bit.
[[gnu::always_inline]] inline QuaternionValues RenormalizeTwiceOrIdentity(const QuaternionValues& q) {
  if (HasUnitNorm(q)) [[likely]] return q;
  return RenormalizeOrIdentity(NormalizeValuesOrIdentity(q));
}

}  // namespace orvanta
