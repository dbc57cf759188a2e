// Quaternion core: the product, the conjugate and the one safe normalisation.
//
// Quaternions are Eigen::Quaterniond (coefficients stored x, y, z, w). A unit
// quaternion q is an attitude that carries body coordinates into world
// coordinates: p_world = q (x) (0, p_body) (x) q*. No operation canonicalises
// the sign: q and -q are the same rotation and results keep the sign the
// arithmetic gives. Nothing here allocates.
#pragma once

#include <Eigen/Geometry>
#include <bit>
#include <cstdint>
#include <cmath>

#include "interface/finite.h"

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
inline Eigen::Quaterniond Conjugate(const Eigen::Quaterniond& q) {
  return Eigen::Quaterniond(q.w(), -q.x(), -q.y(), -q.z());
}

// A quaternion as four plain doubles, w first: the form in which the
// propagation steps compute along their dependency chain. A value of this
// type stays in registers, where Eigen::Quaterniond values tend to be copied
// through memory with packet moves, adding latency to every step. The
// arithmetic is the same in both forms.
struct QuaternionValues {
  double w, x, y, z;
};

inline QuaternionValues ValuesOf(const Eigen::Quaterniond& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline Eigen::Quaterniond QuaternionOf(const QuaternionValues& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }
inline QuaternionValues ConjugateValues(const QuaternionValues& q) { return {q.w, -q.x, -q.y, -q.z}; }

// The Hamilton product of Multiply on plain doubles, the same operations in the
// same order (inline, so that loops over it vectorise).
inline QuaternionValues MultiplyValues(const QuaternionValues& p, const QuaternionValues& q) {
  return {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w};
}

// NormalizeOrIdentity of a q whose sum of squares is not finite: the identity
// when a component is not finite, else q rescaled by its largest magnitude
// and then normalised.
Eigen::Quaterniond NormalizeRescaledOrIdentity(const Eigen::Quaterniond& q);

// q divided by sqrt(w^2 + x^2 + y^2 + z^2). A non-finite component or a norm
// below kMinimumNorm gives the identity. When every component is finite but
// the sum of squares overflows, the components are first divided by the
// largest magnitude among them, so the result is still a unit quaternion.
//
// Inline, as it sits on the dependency chain of every propagation step. The
// squares are non-negative, so a NaN or infinite component makes their sum
// NaN or +inf: a finite sum proves every component finite and the one
// finiteness test of the common case is made on the sum, off the chain of
// the arithmetic; the rare cases are left to NormalizeRescaledOrIdentity.
inline QuaternionValues NormalizeValuesOrIdentity(const QuaternionValues& q) {
  const double sum = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (!IsFinite(sum)) return ValuesOf(NormalizeRescaledOrIdentity(QuaternionOf(q)));
  const double norm = std::sqrt(sum);
  if (norm < kMinimumNorm) return {1.0, 0.0, 0.0, 0.0};
  return {q.w / norm, q.x / norm, q.y / norm, q.z / norm};
}

// Whether NormalizeValuesOrIdentity(q) is q itself, bit for bit, shown without
// the root and the divisions: the sum of squares, formed in
// NormalizeValuesOrIdentity's order, is one of the two doubles whose
// correctly rounded square root is exactly 1, 1 and 1 + 2^-52 (the root of
// 1 - 2^-53 is itself, that of 1 + 2^-51 is 1 + 2^-52), and a division by 1
// is exact, signs of zero included. A unit quaternion computed by the library
// usually passes. One unsigned comparison of the encodings, 1 + 2^-52 being
// the double after 1: two comparisons of doubles would make two branches
// where callers test this on a dependency chain (a NaN sum fails, as it must).
inline bool HasUnitNorm(const QuaternionValues& q) {
  const double sum = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  return std::bit_cast<std::uint64_t>(sum) - std::bit_cast<std::uint64_t>(1.0) <= 1;
}

// NormalizeValuesOrIdentity(q), bit for bit, with the root and the divisions
// skipped where HasUnitNorm shows them to change nothing. A branch, not a
// selection, so that the common case leaves them off the caller's chain.
[[gnu::always_inline]] inline QuaternionValues RenormalizeOrIdentity(const QuaternionValues& q) {
  if (HasUnitNorm(q)) [[likely]] return q;
  return NormalizeValuesOrIdentity(q);
}

inline Eigen::Quaterniond NormalizeOrIdentity(const Eigen::Quaterniond& q) {
  return QuaternionOf(NormalizeValuesOrIdentity(ValuesOf(q)));
}

// Rotation by angle (rad, right-handed) about the axis (any length). A
// non-finite argument or an axis shorter than kMinimumNorm gives the identity.
// The axis is normalised first, then scaled by sin(angle / 2); an axis whose
// squared length overflows is first divided by its largest magnitude.
Eigen::Quaterniond QuaternionFromAxisAngle(double axisX, double axisY, double axisZ, double angle);

}  // namespace orvanta
