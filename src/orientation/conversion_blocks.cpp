// The vector pass runs the arithmetic of the per-sample conversions
// (angle_conversion.h) on the elementary functions' kernels, which give the
// same bits as the scalar functions inside their domains; a sample outside
// them (or outside the common case of the normalisation) is marked with a NaN
// that no common sample can produce, and the repair pass recomputes it with
// the per-sample function.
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
#include "orientation/angle_conversion.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta {
namespace {

using elementary::Select;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();

HalfAngle HalfAngleOf(SinCosResult half) { return {half.cos, half.sin}; }

[[gnu::always_inline]] inline void YawPitchRollLoop(const QuaternionBlock& in, std::size_t first, std::size_t end,
                                                    AnglesBlock& out) {
  for (std::size_t i = first; i < end; ++i) {
    // NormalizeValuesOrIdentity's common case: a finite sum of squares and a
    // norm of at least kMinimumNorm, checked with the marks below.
    const double w0 = in.w[i], x0 = in.x[i], y0 = in.y[i], z0 = in.z[i];
    const double norm = std::sqrt(w0 * w0 + x0 * x0 + y0 * y0 + z0 * z0);
    const AngleArguments a = AngleArgumentsOfUnit({w0 / norm, x0 / norm, y0 / norm, z0 / norm});
    const double pitch = elementary::AsinKernel(a.sinPitch);
    out.yaw[i] = elementary::Atan2Kernel(a.yawY, a.yawX);
    out.roll[i] = Select(a.bodyXVertical, 0.0, elementary::Atan2Kernel(a.rollY, a.rollX));
    // One selection per condition (a chain of && would be a branch). The unit
    // components keep the arguments of atan2 finite, so only two zeros leave
    // its kernel's domain.
    double marked = Select(norm >= kMinimumNorm, pitch, kNaN);
    marked = Select(norm <= kLargest, marked, kNaN);
    marked = Select(elementary::Abs(a.yawY) + elementary::Abs(a.yawX) != 0.0, marked, kNaN);
    marked = Select(a.bodyXVertical, marked,
                    Select(elementary::Abs(a.rollY) + elementary::Abs(a.rollX) != 0.0, marked, kNaN));
    out.pitch[i] = marked;
  }
  for (std::size_t i = first; i < end; ++i) {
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
    const QuaternionValues q = ProductOfElementaryRotations(HalfAngleOf(elementary::SinCosKernel(halfYaw)),
                                                            HalfAngleOf(elementary::SinCosKernel(halfPitch)),
                                                            HalfAngleOf(elementary::SinCosKernel(halfRoll)));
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

void YawPitchRollBaseline(const QuaternionBlock& in, std::size_t first, std::size_t end, AnglesBlock& out) {
  YawPitchRollLoop(in, first, end, out);
}
void QuaternionsBaseline(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) { QuaternionsLoop(in, n, out); }

#if defined(__x86_64__) || defined(__i386__)
#define ORVANTA_CONVERSION_WIDE 1
[[gnu::target("avx2")]] void YawPitchRollWide(const QuaternionBlock& in, std::size_t first, std::size_t end,
                                              AnglesBlock& out) {
  YawPitchRollLoop(in, first, end, out);
}
[[gnu::target("avx2")]] void QuaternionsWide(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) {
  QuaternionsLoop(in, n, out);
}
#endif

}  // namespace

void YawPitchRollOfEntries(const QuaternionBlock& in, std::size_t first, std::size_t end, AnglesBlock& out) {
#ifdef ORVANTA_CONVERSION_WIDE
  if (ElementaryArraysUseWideVectors()) return YawPitchRollWide(in, first, end, out);
#endif
  YawPitchRollBaseline(in, first, end, out);
}

void YawPitchRollOfBlock(const QuaternionBlock& in, std::size_t n, AnglesBlock& out) {
  YawPitchRollOfEntries(in, 0, n, out);
}

void QuaternionsOfAnglesBlock(const AnglesBlock& in, std::size_t n, QuaternionBlock& out) {
#ifdef ORVANTA_CONVERSION_WIDE
  if (ElementaryArraysUseWideVectors()) return QuaternionsWide(in, n, out);
#endif
  QuaternionsBaseline(in, n, out);
}

}  // namespace orvanta
