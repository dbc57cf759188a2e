// The vectorised block conversions give the bits of the per-sample functions
// for every sample: the common path, the gimbal lock and the samples repaired
// after the vector pass (non-finite, near-zero and huge quaternions, atan2 of
// two zeros, huge and non-finite angles).
#include "orientation/conversion_blocks.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "orientation/yaw_pitch_roll.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

// Checks that the block conversions between quaternions and yaw, pitch, roll angles agree bit for
// bit with the single-sample functions. Each test builds one long list, hand-picked edge values
// first and 3000 seeded random ones after them, and passes it to a helper. The helper cuts the
// list into blocks, copies each into per-component arrays, converts it, and calls the
// single-sample function on the same input for the expected value. The expected results are
// computed, not written down, so an error shared by both paths would not show here.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

using Quaternions = std::vector<Eigen::Quaterniond>;
using Triplets = std::vector<Eigen::Vector3d>;

// Both block objects live across all rounds, so in a shorter last block the slots from n on still
// hold the previous block's input. Only the first n results are compared.
void ExpectYawPitchRollOfBlocks(const Quaternions& qs) {
  QuaternionBlock in;
  AnglesBlock out;
  for (std::size_t first = 0; first < qs.size(); first += kConversionBlockSamples) {
    const std::size_t n = std::min(kConversionBlockSamples, qs.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
      const Eigen::Quaterniond& q = qs[first + i];
      in.w[i] = q.w(), in.x[i] = q.x(), in.y[i] = q.y(), in.z[i] = q.z();
    }
    YawPitchRollOfBlock(in, n, out);
    for (std::size_t i = 0; i < n; ++i) {
      const Eigen::Quaterniond& q = qs[first + i];
      SCOPED_TRACE(::testing::Message() << "sample " << first + i << ": " << q.w() << " " << q.x() << " " << q.y()
                                        << " " << q.z());
      const YawPitchRoll expected = YawPitchRollFromQuaternion(q);
      EXPECT_SAME_BITS(out.yaw[i], expected.yaw);
      EXPECT_SAME_BITS(out.pitch[i], expected.pitch);
      EXPECT_SAME_BITS(out.roll[i], expected.roll);
    }
  }
}

// The reverse direction: x, y and z of each vector stand for yaw, pitch and roll in radians.
void ExpectQuaternionsOfBlocks(const Triplets& angles) {
  AnglesBlock in;
  QuaternionBlock out;
  for (std::size_t first = 0; first < angles.size(); first += kConversionBlockSamples) {
    const std::size_t n = std::min(kConversionBlockSamples, angles.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
      const Eigen::Vector3d& a = angles[first + i];
      in.yaw[i] = a.x(), in.pitch[i] = a.y(), in.roll[i] = a.z();
    }
    QuaternionsOfAnglesBlock(in, n, out);
    for (std::size_t i = 0; i < n; ++i) {
      const Eigen::Vector3d& a = angles[first + i];
      SCOPED_TRACE(::testing::Message() << "sample " << first + i << ": " << a.x() << " " << a.y() << " " << a.z());
      const Eigen::Quaterniond expected = QuaternionFromYawPitchRoll(a.x(), a.y(), a.z());
      EXPECT_SAME_BITS(out.w[i], expected.w());
      EXPECT_SAME_BITS(out.x[i], expected.x());
      EXPECT_SAME_BITS(out.y[i], expected.y());
      EXPECT_SAME_BITS(out.z[i], expected.z());
    }
  }
}

TEST(ConversionBlocks, YawPitchRollHasThePerSampleBits) {
  // below1 is the largest double under 1, since doubles in [0.5, 1) are 2^-53 apart.
  const double h = std::sqrt(0.5), below1 = 1.0 - 0x1p-53;
  // 1e-13 is shorter than the smallest length that is still normalised, and 1e-12 is exactly that
  // length. DBL_MIN squares to zero and 1e300 to infinity although both are finite, so a plain sum
  // of squares cannot give their length.
  Quaternions qs = {
      {1, 0, 0, 0}, {-0.0, 0, 0, 0}, {0, 0, 0, 0}, {1e-13, 0, 0, 0}, {1e-12, 0, 0, 0}, {DBL_MIN, 0, 0, 0},
      {1e300, 1e300, 0, 0}, {DBL_MAX, -DBL_MAX, DBL_MAX, 1}, {kNaN, 0, 0, 0}, {1, kInf, 0, 0},
      {-0.0, -0.0, -0.0, -1.0},
      // the gimbal lock: s = +-1 exactly, and the nearest values below it
      {h, 0, -h, 0}, {h, 0, h, 0}, {0.5, 0.5, -0.5, -0.5}, {0.5, -0.5, 0.5, -0.5}, {0, 0, below1, 0},
      {0, h, 0, h}, {0, h, 0, -h},
      // atan2 of two zeros: x = y = 1/sqrt 2 makes the roll's arguments 0, 0
      {0, h, h, 0}, {0, -h, h, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}};
  // 4 yaws, 3 rolls and 4 pitches add 48 quaternions, built from a pitch of exactly +-pi/2 or the
  // next double towards zero.
  for (double yaw : {0.0, 0.3, -2.0, kPi})
    for (double roll : {0.0, 0.1, -3.0})
      for (double pitch : {kPi / 2, -kPi / 2, std::nextafter(kPi / 2, 0.0), std::nextafter(-kPi / 2, 0.0)})
        qs.push_back(QuaternionFromYawPitchRoll(yaw, pitch, roll));
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> component(-1.0, 1.0);
  // The components are not normalised, so lengths vary between 0 and 2.
  for (int i = 0; i < 3000; ++i) qs.emplace_back(component(rng), component(rng), component(rng), component(rng));
  ExpectYawPitchRollOfBlocks(qs);
}

TEST(ConversionBlocks, QuaternionsHaveThePerSampleBits) {
  // The non-finite values take turns in the yaw, pitch and roll slot, because one bad angle of the
  // three must be enough to trigger the fallback.
  Triplets angles = {{0, 0, 0},       {-0.0, -0.0, -0.0}, {kPi, -kPi / 2, kPi / 2}, {1e-300, -1e-20, 0x1p-27},
                     {0x1p21, 0, 0},  {0, -0x1p21, 1},    {1e300, 2, 3},           {0, 0, -DBL_MAX},
                     {kNaN, 0, 0},    {0, kInf, 0},       {0, 0, -kInf},           {1e6, -1e6, 12345.678}};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> angle(-4.0, 4.0);
  // The range passes +-pi on both sides, so angles beyond a half turn occur too.
  for (int i = 0; i < 3000; ++i) angles.emplace_back(angle(rng), angle(rng), angle(rng));
  ExpectQuaternionsOfBlocks(angles);
}

}  // namespace
}  // namespace orvanta
