// The vector pass runs the operations of the per-sample conversions on the
// elementary functions' kernels, which give the same bits as the scalar
// functions inside their domains; a sample outside them (or outside the common
// case of the normalisation) is marked with a NaN that no common sample can
// produce, and the repair pass recomputes it with the per-sample function.
//
// This file is compiled with -fno-trapping-math and -fno-math-errno (see
// src/CMakeLists.txt), as the elementary functions' array loops are, so that
// the selections and square roots vectorise; no result changes. On x86 a
// second build of each loop for AVX2 is chosen at run time, as there.
#include "orientation/conversion_blocks.h"

#include <cmath>
#include <limits>

#include "elementary/elementary.h"
#include "elementary/elementary_arrays.h"
#include "interface/finite.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta {
namespace {

using elementary::Select;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();

// ElementaryRotation of yaw_pitch_roll.cpp from the sine and cosine of half
// the angle: w = cos, vector = sin * axis.
QuaternionValues ElementaryRotationValues(SinCosResult half, double axisX, double axisY, double axisZ) {
  return {half.cos, half.sin * axisX, half.sin * axisY, half.sin * axisZ};
}

[[gnu::always_inline]] inline void YawPitchRollLoop(const QuaternionBlock& in, std::size_t n, AnglesBlock& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const double w0 = in.w[i], x0 = in.x[i], y0 = in.y[i], z0 = in.z[i];
    const double norm = std::sqrt(w0 * w0 + x0 * x0 + y0 * y0 + z0 * z0);
    const double w = w0 / norm, x = x0 / norm, y = y0 / norm, z = z0 / norm;
    // Clamped to [-1, 1] by its own sign rather than by constants: a constant
    // path would be folded into a branch of its own, which stops the loop
    // from vectorising.
    double s = 2.0 * x * z - 2.0 * w * y;
    s = Select(elementary::Abs(s) > 1.0, elementary::WithSignOf(1.0, s), s);
    const double pitch = elementary::AsinKernel(s);
    // |cos(pitch)| <= kGimbalLockCosine exactly when s = +-1: pitch = +-pi/2
    // rounded has a cosine of 6e-17, while the nearest s below 1, 1 - 2^-53,
    // gives a pitch 1.5e-8 from pi/2 and a cosine of 1.5e-8, far from the
    // limit for a cosine and an arc sine within an ulp.
    const bool lock = elementary::Abs(s) == 1.0;
    const double rollY = 2.0 * y * z + 2.0 * w * x;
    const double rollX = 1.0 - (2.0 * y * y + 2.0 * x * x);
    const double yawY = Select(lock, 2.0 * w * z - 2.0 * x * y, 2.0 * x * y + 2.0 * w * z);
    const double yawX = Select(lock, 1.0 - (2.0 * z * z + 2.0 * x * x), 1.0 - (2.0 * z * z + 2.0 * y * y));
    out.yaw[i] = elementary::Atan2Kernel(yawY, yawX);
    out.roll[i] = Select(lock, 0.0, elementary::Atan2Kernel(rollY, rollX));
    // The common case, one selection per condition (a chain of && would be a
    // branch): NormalizeValuesOrIdentity divides (a finite sum of squares, a
    // norm of at least kMinimumNorm), and then the unit components keep the
    // arguments of atan2 finite, so only two zeros leave its kernel's domain.
    double marked = Select(norm >= kMinimumNorm, pitch, kNaN);
    marked = Select(norm <= kLargest, marked, kNaN);
    marked = Select(elementary::Abs(yawY) + elementary::Abs(yawX) != 0.0, marked, kNaN);
    marked = Select(lock, marked, Select(elementary::Abs(rollY) + elementary::Abs(rollX) != 0.0, marked, kNaN));
    out.pitch[i] = marked;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (out.pitch[i] == out.pitch[i]) continue;
    const YawPitchRoll angles = YawPitchRollFromQuaternion(Eigen::Quaterniond(in.w[i], in.x[i], in.y[i], in.z[i]));
    out.yaw[i] = angles.yaw;
    out.pitch[i] = angles.pitch;
    out.roll[i] = angles.roll;
  }
}

[[gnu::always_inline]] inline void QuaternionsLoop(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const double halfYaw = in.yaw[i] * 0.5, halfPitch = -in.pitch[i] * 0.5, halfRoll = in.roll[i] * 0.5;
    const QuaternionValues qYaw = ElementaryRotationValues(elementary::SinCosKernel(halfYaw), 0.0, 0.0, 1.0);
    const QuaternionValues qPitch = ElementaryRotationValues(elementary::SinCosKernel(halfPitch), 0.0, 1.0, 0.0);
    const QuaternionValues qRoll = ElementaryRotationValues(elementary::SinCosKernel(halfRoll), 1.0, 0.0, 0.0);
    const QuaternionValues q = MultiplyValues(MultiplyValues(qYaw, qPitch), qRoll);
    // The sum of squares of unit products is finite; the angles must lie in
    // the kernel's domain (which excludes infinities and NaN).
    const double norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const bool common = elementary::InSinCosKernelDomain(halfYaw) && elementary::InSinCosKernelDomain(halfPitch) &&
                        elementary::InSinCosKernelDomain(halfRoll) && norm >= kMinimumNorm;
    out.w[i] = Select(common, q.w / norm, kNaN);
    out.x[i] = q.x / norm;
    out.y[i] = q.y / norm;
    out.z[i] = q.z / norm;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (out.w[i] == out.w[i]) continue;
    const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(in.yaw[i], in.pitch[i], in.roll[i]);
    out.w[i] = q.w();
    out.x[i] = q.x();
    out.y[i] = q.y();
    out.z[i] = q.z();
  }
}

void YawPitchRollBaseline(const QuaternionBlock& in, std::size_t n, AnglesBlock& out) { YawPitchRollLoop(in, n, out); }
void QuaternionsBaseline(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) { QuaternionsLoop(in, n, out); }

#if defined(__x86_64__) || defined(__i386__)
#define ORVANTA_CONVERSION_WIDE 1
[[gnu::target("avx2")]] void YawPitchRollWide(const QuaternionBlock& in, std::size_t n, AnglesBlock& out) {
  YawPitchRollLoop(in, n, out);
}
[[gnu::target("avx2")]] void QuaternionsWide(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) {
  QuaternionsLoop(in, n, out);
}
#endif

}  // namespace

void YawPitchRollOfBlock(const QuaternionBlock& in, std::size_t n, AnglesBlock& out) {
#ifdef ORVANTA_CONVERSION_WIDE
  if (ElementaryArraysUseWideVectors()) return YawPitchRollWide(in, n, out);
#endif
  YawPitchRollBaseline(in, n, out);
}

void QuaternionsOfAnglesBlock(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) {
#ifdef ORVANTA_CONVERSION_WIDE
  if (ElementaryArraysUseWideVectors()) return QuaternionsWide(in, n, out);
#endif
  QuaternionsBaseline(in, n, out);
}

}  // namespace orvanta
