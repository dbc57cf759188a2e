/*
 * Holds the quaternion product, the construction from an axis and an angle, and the rare branch of
 * normalisation that the inline common path hands over. Both normalising functions divide by the
 * largest magnitude when squares overflow, which brings the norm into a small range near 1 before
 * the final division.
 */
#include "orientation/quaternion.h"

#include <algorithm>
#include <cmath>

#include "elementary/elementary.h"
#include "interface/finite.h"

namespace orvanta {
namespace {

double SumOfSquares(double a, double b, double c, double d) { return a * a + b * b + c * c + d * d; }

// Largest magnitude among four finite values; used only to rescale inputs
// whose sum of squares overflows.
double LargestMagnitude(double a, double b, double c, double d) {
  return std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d)));
}

Eigen::Quaterniond DivideByNorm(const Eigen::Quaterniond& q, double norm) {
  return Eigen::Quaterniond(q.w() / norm, q.x() / norm, q.y() / norm, q.z() / norm);
}

}  // namespace

Eigen::Quaterniond Multiply(const Eigen::Quaterniond& p, const Eigen::Quaterniond& q) {
  return QuaternionOf(MultiplyValues(ValuesOf(p), ValuesOf(q)));
}

Eigen::Quaterniond NormalizeRescaledOrIdentity(const Eigen::Quaterniond& q) {
  if (!IsFiniteQuaternionValues(q.w(), q.x(), q.y(), q.z())) return IdentityQuaternionValue();
  // Finite components whose squares overflow: rescale into range first.
  const double largest = LargestMagnitude(q.w(), q.x(), q.y(), q.z());
  // The sum of squares was not finite, so largest is far above zero. With w = x = 1e200 the scaled
  // values are 1 and 1, their norm is 1.414, and each ends as 0.707.
  const Eigen::Quaterniond scaled = DivideByNorm(q, largest);
  return DivideByNorm(scaled, std::sqrt(SumOfSquares(scaled.w(), scaled.x(), scaled.y(), scaled.z())));
}

Eigen::Quaterniond QuaternionFromAxisAngle(double axisX, double axisY, double axisZ, double angle) {
  if (!IsFiniteQuaternionValues(axisX, axisY, axisZ, angle)) return IdentityQuaternionValue();
  double norm = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
  if (norm < kMinimumNorm) return IdentityQuaternionValue();
  // An infinite norm passes the minimum test above, so an overflowing axis arrives here.
  if (!IsFinite(norm)) {
    // Finite axis whose squared length overflows: rescale into range first.
    const double largest = LargestMagnitude(axisX, axisY, axisZ, 0.0);
    axisX /= largest;
    axisY /= largest;
    axisZ /= largest;
    norm = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
  }
  const double half = angle * 0.5;
  const double s = Sin(half);
  const Eigen::Quaterniond q(Cos(half), axisX / norm * s, axisY / norm * s, axisZ / norm * s);
  // Removes the rounding error that the sine, cosine and divisions leave in the length.
  return NormalizeOrIdentity(q);
}

}  // namespace orvanta
