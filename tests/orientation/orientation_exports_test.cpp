// The orientation exports through the public C header: series against the
// single-sample exports, the known values of each export and a real
// recording. The contract every export shares (null pointers, counts, write
// extents, aliasing) is tested for all exports at once, from the fuzz
// target's export table (tests/robustness/export_contract_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "orvanta.h"
#include "support/data_files.h"
#include "support/test_math.h"

namespace {

// Tests the orientation functions through the C interface, on plain arrays of doubles with
// quaternions stored as w, x, y, z. A table wraps the exports in one common signature together
// with their array sizes, and the contract tests loop over it to check failure codes, write
// extents, aliasing and the match between series and single calls. Known-value tests then call the
// exports directly, including on degenerate input, where the call still returns 1 and delivers a
// fallback result. The last test runs a recorded motion through the series conversions and
// compares the derived up direction with the accelerometer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// A NaN with a payload that no export ever produces: an element holding it
// after a call was not written.
const double kUntouched = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL});

std::vector<double> Sentinels(std::size_t n) { return std::vector<double>(n, kUntouched); }

// Deterministic, varied input values (quaternions of assorted lengths and
// signs, angles, vectors).
std::vector<double> Inputs(std::size_t n, double seed) {
  std::vector<double> v(n);
  // Values stay within +-1.7 and are finite. With seed 0.4 the first is 1.7 * sin(0.4), about
  // 0.66; a different seed gives b values unrelated to those of a.
  for (std::size_t i = 0; i < n; ++i) v[i] = 1.7 * std::sin(seed + 1.3 * static_cast<double>(i));
  return v;
}

// ---- Series against the single-sample exports ------------------------------

// The series exports and their single-sample forms under one signature:
// input array a (a sample or a series), single input b (a vector or a
// reference), count, output.
using Call = std::function<int32_t(const double* a, const double* b, int32_t count, double* out)>;

struct ExportCase {
  const char* name;
  Call call;
  std::size_t outStride;  // doubles written per sample
};

const std::vector<ExportCase>& Exports() {
  static const std::vector<ExportCase> cases = {
      {"QuaternionRotateVector3", [](auto a, auto b, auto, double* o) { return QuaternionRotateVector3(a, b, o); },
       3},
      {"QuaternionSeriesRotateVector3",
       [](auto a, auto b, auto n, double* o) { return QuaternionSeriesRotateVector3(a, n, b, o); }, 3},
      {"GetYawPitchRoll", [](auto a, auto, auto, double* o) { return GetYawPitchRoll(a, o); }, 3},
      {"GetYawPitchRollSeries", [](auto a, auto, auto n, double* o) { return GetYawPitchRollSeries(a, n, o); }, 3},
      {"GetBodyQuaternion", [](auto a, auto b, auto, double* o) { return GetBodyQuaternion(a, b, o); }, 4},
      {"GetBodyYawPitchRoll", [](auto a, auto b, auto, double* o) { return GetBodyYawPitchRoll(a, b, o); }, 3},
      {"GetWorldQuaternion", [](auto a, auto b, auto, double* o) { return GetWorldQuaternion(a, b, o); }, 4},
      {"GetWorldYawPitchRoll", [](auto a, auto b, auto, double* o) { return GetWorldYawPitchRoll(a, b, o); }, 3},
      {"GetBodyQuaternionSeries",
       [](auto a, auto b, auto n, double* o) { return GetBodyQuaternionSeries(a, b, n, o); }, 4},
      {"GetBodyYawPitchRollSeries",
       [](auto a, auto b, auto n, double* o) { return GetBodyYawPitchRollSeries(a, b, n, o); }, 3},
      {"GetWorldQuaternionSeries",
       [](auto a, auto b, auto n, double* o) { return GetWorldQuaternionSeries(a, b, n, o); }, 4},
      {"GetWorldYawPitchRollSeries",
       [](auto a, auto b, auto n, double* o) { return GetWorldYawPitchRollSeries(a, b, n, o); }, 3},
  };
  return cases;
}

constexpr int32_t kCount = 3;

// A series computes each sample alone: a series of one matches the
// single-sample export, and every sample matches it at its own place.
TEST(OrientationExportContract, SeriesMatchTheSingleSampleExportsSampleBySample) {
  // Every export listed takes 4 doubles per sample in a, which the fixed stride of 4 below relies
  // on. The yaw, pitch, roll to quaternion pair cannot join, since its single form takes three
  // scalars instead of an array; it is compared separately at the end.
  struct Pair {
    const char* series;
    const char* single;
  } const pairs[] = {
      {"QuaternionSeriesRotateVector3", "QuaternionRotateVector3"},
      {"GetYawPitchRollSeries", "GetYawPitchRoll"},
      {"GetBodyQuaternionSeries", "GetBodyQuaternion"},
      {"GetBodyYawPitchRollSeries", "GetBodyYawPitchRoll"},
      {"GetWorldQuaternionSeries", "GetWorldQuaternion"},
      {"GetWorldYawPitchRollSeries", "GetWorldYawPitchRoll"},
  };
  // The names must match rows of Exports exactly, because the search result is dereferenced
  // without a check for a miss.
  auto find = [](const char* name) {
    return *std::find_if(Exports().begin(), Exports().end(),
                         [&](const ExportCase& e) { return std::string(e.name) == name; });
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.series);
    const ExportCase series = find(p.series), single = find(p.single);
    // b has 4 elements for all pairs; the vector rotations read only the first 3.
    std::vector<double> a = Inputs(4 * kCount, 0.4), b = Inputs(4, 2.1);
    a[4] = kNaN;  // sample 1 is degenerate; its neighbours must not notice
    std::vector<double> all = Sentinels(series.outStride * kCount);
    ASSERT_EQ(series.call(a.data(), b.data(), kCount, all.data()), 1);
    // Each sample is computed three ways: inside the whole series, by the single export, and as a
    // series of length one starting at that sample. All three must agree, also for the sample with
    // the NaN.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kCount); ++i) {
      std::vector<double> one = Sentinels(single.outStride), first = Sentinels(single.outStride);
      ASSERT_EQ(single.call(a.data() + 4 * i, b.data(), 1, one.data()), 1);
      ASSERT_EQ(series.call(a.data() + 4 * i, b.data(), 1, first.data()), 1);
      for (std::size_t k = 0; k < single.outStride; ++k) {
        EXPECT_SAME_BITS(all[i * single.outStride + k], one[k]) << "sample " << i;
        EXPECT_SAME_BITS(first[k], one[k]) << "sample " << i;
      }
    }
  }
  const double angles[] = {0.3, 0.2, 0.1};
  double one[4], series[4];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(angles[0], angles[1], angles[2], one), 1);
  ASSERT_EQ(GetQuaternionSeriesFromYawPitchRollSeries(angles, 1, series), 1);
  for (int k = 0; k < 4; ++k) EXPECT_SAME_BITS(series[k], one[k]);
}

// ---- Known values, export by export --------------------------------------

void ExpectQuaternion(const double* q, double w, double x, double y, double z) {
  // The comparison is by bits, so the sign of a zero counts: an expected 0 does not accept -0.0.
  EXPECT_SAME_BITS(q[0], w);
  EXPECT_SAME_BITS(q[1], x);
  EXPECT_SAME_BITS(q[2], y);
  EXPECT_SAME_BITS(q[3], z);
}

// With a tolerance of 0 this still asks for equal values, but unlike a comparison of bits it takes
// -0.0 for 0. A NaN fails at any tolerance.
void ExpectNear3(const double* v, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(v[0], x, tolerance);
  EXPECT_NEAR(v[1], y, tolerance);
  EXPECT_NEAR(v[2], z, tolerance);
}

using Quaternion = std::array<double, 4>;

void ExpectQuaternion(const Quaternion& q, double w, double x, double y, double z) {
  ExpectQuaternion(q.data(), w, x, y, z);
}

// NormalizeQuaternion and GetQuaternionFromAxisAngle as values.
Quaternion Normalized(double w, double x, double y, double z) {
  const double in[4] = {w, x, y, z};
  Quaternion out;
  EXPECT_EQ(NormalizeQuaternion(in, out.data()), 1);
  return out;
}
Quaternion AxisAngle(double axisX, double axisY, double axisZ, double angle) {
  Quaternion out;
  EXPECT_EQ(GetQuaternionFromAxisAngle(axisX, axisY, axisZ, angle, out.data()), 1);
  return out;
}

TEST(QuaternionCoreExports, IdentityAndConjugate) {
  double q[4];
  ASSERT_EQ(IdentityQuaternion(q), 1);
  ExpectQuaternion(q, 1, 0, 0, 0);
  const double identity[4] = {1, 0, 0, 0}, nanFirst[4] = {kNaN, 1, -kInf, 3};
  ASSERT_EQ(ConjugateQuaternion(identity, q), 1);
  ExpectQuaternion(q, 1, -0.0, -0.0, -0.0);
  ASSERT_EQ(ConjugateQuaternion(nanFirst, q), 1);
  EXPECT_TRUE(std::isnan(q[0]));
  EXPECT_SAME_BITS(q[1], -1.0);
  EXPECT_SAME_BITS(q[2], kInf);
  EXPECT_SAME_BITS(q[3], -3.0);
}

TEST(NormalizeQuaternionExport, DividesByTheNormAndKeepsTheSign) {
  ExpectQuaternion(Normalized(2, 0, 0, 0), 1, 0, 0, 0);
  ExpectQuaternion(Normalized(-1, 0, 0, 0), -1, 0, 0, 0);
  const double n = std::sqrt(30.0);
  ExpectQuaternion(Normalized(1, 2, 3, 4), 1 / n, 2 / n, 3 / n, 4 / n);  // the caller's element 0 is w
  ExpectQuaternion(Normalized(-0.5, 0.5, -0.5, 0.5), -0.5, 0.5, -0.5, 0.5);
  // These four squares sum to different doubles in other orders.
  const double w = 0.1, x = 0.2, y = 2.9, z = 1.1;
  const double m = std::sqrt(((w * w + x * x) + y * y) + z * z);
  ExpectQuaternion(Normalized(w, x, y, z), w / m, x / m, y / m, z / m);
}

TEST(NormalizeQuaternionExport, GivesTheIdentityBelowTheMinimumNormOrForANonFiniteComponent) {
  ExpectQuaternion(Normalized(0, 0, 0, 0), 1, 0, 0, 0);
  ExpectQuaternion(Normalized(-0.0, -0.0, -0.0, -0.0), 1, 0, 0, 0);
  ExpectQuaternion(Normalized(1e-13, 0, 0, 0), 1, 0, 0, 0);
  ExpectQuaternion(Normalized(0, std::nextafter(1e-12, 0.0), 0, 0), 1, 0, 0, 0);
  // Squares that underflow: the norm computes as 0.
  ExpectQuaternion(Normalized(0, 1e-170, 1e-170, 0), 1, 0, 0, 0);
  ExpectQuaternion(Normalized(0, 0, 5e-324, 0), 1, 0, 0, 0);
  // A norm of exactly 1e-12 is still divided by (sqrt(x * x) == x).
  ExpectQuaternion(Normalized(0, 1e-12, 0, 0), 0, 1, 0, 0);
  for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
    for (int position = 0; position < 4; ++position) {
      double c[4] = {0.5, 0.5, 0.5, 0.5};
      c[position] = bad;
      SCOPED_TRACE(::testing::Message() << bad << " at " << position);
      ExpectQuaternion(Normalized(c[0], c[1], c[2], c[3]), 1, 0, 0, 0);
    }
  }
}

// Finite components whose sum of squares overflows are rescaled by the
// largest magnitude first, so the result is still a unit quaternion; large
// components whose sum is finite are divided as usual.
TEST(NormalizeQuaternionExport, StaysUnitWhenTheSumOfSquaresOverflows) {
  ExpectQuaternion(Normalized(1e200, 0, 0, 0), 1, 0, 0, 0);
  const Quaternion half = Normalized(1e300, 1e300, 0, 0);
  EXPECT_TRUE(orvanta_test::WithinUlps(half[0], 0.7071067811865475, 1));
  EXPECT_TRUE(orvanta_test::WithinUlps(half[1], 0.7071067811865475, 1));
  EXPECT_EQ(half[2], 0.0);
  EXPECT_EQ(half[3], 0.0);
  const double largest = std::numeric_limits<double>::max();
  ExpectQuaternion(Normalized(-largest, largest, largest, -largest), -0.5, 0.5, 0.5, -0.5);
  // A component far below the largest survives as its ratio to it.
  ExpectQuaternion(Normalized(0, 0, 1e300, 1.0), 0, 0, 1, 1e-300);
  const double w = 1.2e154, x = 0.5e154;  // w^2 + x^2 = 1.69e308 < DBL_MAX
  const double n = std::sqrt(w * w + x * x);
  ASSERT_TRUE(std::isfinite(n));
  ExpectQuaternion(Normalized(w, x, 0, 0), w / n, x / n, 0, 0);
}

TEST(AxisAngleExport, TurnsRightHandedAboutTheNormalisedAxis) {
  ExpectQuaternion(AxisAngle(0, 0, 2, kPi / 2), orvanta_test::kCosQuarterPi, 0, 0, orvanta_test::kSinQuarterPi);
  // The axis is normalised first, then scaled by the sine.
  const double n = std::sqrt(1.0 + 4.0 + 9.0), s = std::sin(0.35), c = std::cos(0.35);
  const Quaternion expected = Normalized(c, 1 / n * s, -2 / n * s, 3 / n * s);
  const Quaternion r = AxisAngle(1, -2, 3, 0.7);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], expected[i], 2e-16);
  // A negated angle and a reversed axis give the same rotation.
  EXPECT_EQ(AxisAngle(0.3, -0.4, 1.2, 1.1), AxisAngle(-0.3, 0.4, -1.2, -1.1));
  // The angle is not reduced: one more full turn flips the quaternion's sign.
  const Quaternion a = AxisAngle(0, 1, 0, 0.5), b = AxisAngle(0, 1, 0, 0.5 + 2 * kPi);
  EXPECT_NEAR(b[0], -a[0], 1e-15);
  EXPECT_NEAR(b[2], -a[2], 1e-15);
  EXPECT_LT(b[0], 0.0);
}

TEST(AxisAngleExport, GivesTheIdentityForDegenerateArguments) {
  ExpectQuaternion(AxisAngle(0, 0, 0, 1.0), 1, 0, 0, 0);
  ExpectQuaternion(AxisAngle(0, 1e-13, 0, 1.0), 1, 0, 0, 0);
  ExpectQuaternion(AxisAngle(1e-170, 1e-170, 1e-170, 1.0), 1, 0, 0, 0);
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    ExpectQuaternion(AxisAngle(bad, 0, 1, 1.0), 1, 0, 0, 0);
    ExpectQuaternion(AxisAngle(0, bad, 1, 1.0), 1, 0, 0, 0);
    ExpectQuaternion(AxisAngle(0, 0, bad, 1.0), 1, 0, 0, 0);
    ExpectQuaternion(AxisAngle(0, 0, 1, bad), 1, 0, 0, 0);
  }
  // An axis of length exactly 1e-12 is still normalised.
  EXPECT_EQ(AxisAngle(0, 0, 1e-12, kPi / 2), AxisAngle(0, 0, 1, kPi / 2));
}

// An axis whose squared length overflows is rescaled by its largest
// magnitude first and keeps its direction.
TEST(AxisAngleExport, KeepsAnAxisWhoseSquaredLengthOverflows) {
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(AxisAngle(1e300, 0, 0, kPi / 2), AxisAngle(1, 0, 0, kPi / 2));
  EXPECT_EQ(AxisAngle(-largest, largest, largest, 2.0), AxisAngle(-1, 1, 1, 2.0));
  ExpectQuaternion(AxisAngle(1e300, 0, 0, kPi / 2), orvanta_test::kCosQuarterPi, orvanta_test::kSinQuarterPi, 0, 0);
}

TEST(YawPitchRollExports, ConversionsBothWays) {
  double q[4], a[3];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.3, 0.2, 0.1, q), 1);
  EXPECT_NEAR(q[0], 0.981856, 1e-6);
  EXPECT_NEAR(q[1], 0.064071, 1e-6);
  EXPECT_NEAR(q[2], -0.091158, 1e-6);
  EXPECT_NEAR(q[3], 0.153439, 1e-6);
  ASSERT_EQ(GetYawPitchRoll(q, a), 1);
  ExpectNear3(a, 0.3, 0.2, 0.1, 1e-15);

  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.3, kPi / 2, 0.1, q), 1);
  ASSERT_EQ(GetYawPitchRoll(q, a), 1);
  ExpectNear3(a, 0.4, kPi / 2, 0, 1e-15);
  EXPECT_EQ(a[2], 0.0);
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.3, -kPi / 2, 0.1, q), 1);
  ASSERT_EQ(GetYawPitchRoll(q, a), 1);
  ExpectNear3(a, 0.2, -kPi / 2, 0, 1e-15);

  const double c = orvanta_test::kCosQuarterPi, s = orvanta_test::kSinQuarterPi;
  const double aboutY[4] = {c, 0, s, 0}, aboutMinusY[4] = {c, 0, -s, 0};
  ASSERT_EQ(GetYawPitchRoll(aboutY, a), 1);
  EXPECT_SAME_BITS(a[1], -kPi / 2);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(a[2], 0.0);
  ASSERT_EQ(GetYawPitchRoll(aboutMinusY, a), 1);
  EXPECT_SAME_BITS(a[1], kPi / 2);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(a[2], 0.0);

  // Non-finite or near-zero quaternions, and (-1, 0, 0, 0), the identity
  // rotation, give zero angles.
  const double zeroAngles[][4] = {{0, 0, 0, 0},       {1e-13, 0, 0, 1e-13}, {-1, 0, 0, 0},
                                  {0.5, kNaN, 0.5, 0.5}, {1, 0, kInf, 0},      {0.5, 0.5, 0.5, -kNaN}};
  for (const auto& z : zeroAngles) {
    ASSERT_EQ(GetYawPitchRoll(z, a), 1);
    ExpectNear3(a, 0, 0, 0, 0);
  }
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    for (int position = 0; position < 3; ++position) {
      double angles[3] = {0.3, 0.2, 0.1};
      angles[position] = bad;
      ASSERT_EQ(GetQuaternionFromYawPitchRoll(angles[0], angles[1], angles[2], q), 1);
      ExpectQuaternion(q, 1, 0, 0, 0);
    }
  }
}

// The product of the three elementary quaternions, sign included (a rotation
// matrix cannot show the sign): w = cy cp cr - sy sp sr, x = cy cp sr + sy sp
// cr, y = sy cp sr - cy sp cr, z = sy cp cr + cy sp sr, with half angles.
TEST(YawPitchRollExports, QuaternionMatchesTheClosedFormWithItsSign) {
  const double angles[][3] = {{0.3, 0.2, 0.1}, {4.0, 0.2, 0.1}, {-2.5, -1.2, -0.7}, {0.5, 3.0, -3.5}, {7.0, -8.0, 9.0}};
  for (const auto& a : angles) {
    SCOPED_TRACE(::testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    const double cy = std::cos(a[0] / 2), sy = std::sin(a[0] / 2);
    const double cp = std::cos(a[1] / 2), sp = std::sin(a[1] / 2);
    const double cr = std::cos(a[2] / 2), sr = std::sin(a[2] / 2);
    double q[4];
    ASSERT_EQ(GetQuaternionFromYawPitchRoll(a[0], a[1], a[2], q), 1);
    EXPECT_NEAR(q[0], cy * cp * cr - sy * sp * sr, 1e-15);
    EXPECT_NEAR(q[1], cy * cp * sr + sy * sp * cr, 1e-15);
    EXPECT_NEAR(q[2], sy * cp * sr - cy * sp * cr, 1e-15);
    EXPECT_NEAR(q[3], sy * cp * cr + cy * sp * sr, 1e-15);
  }
}

// Any norm: the quaternion is normalised before the angles are taken.
TEST(YawPitchRollExports, AnglesDoNotDependOnTheLength) {
  double q[4], a[3], b[3];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.3, 0.2, 0.1, q), 1);
  ASSERT_EQ(GetYawPitchRoll(q, a), 1);
  for (double scale : {1e-6, 4.0, 1e200}) {
    SCOPED_TRACE(scale);
    const double scaled[4] = {scale * q[0], scale * q[1], scale * q[2], scale * q[3]};
    ASSERT_EQ(GetYawPitchRoll(scaled, b), 1);
    ExpectNear3(b, a[0], a[1], a[2], 1e-15);
  }
}

TEST(RotationExports, RotateVectorAndGravity) {
  double v[3];
  const double quarterZ[4] = {orvanta_test::kCosQuarterPi, 0, 0, orvanta_test::kSinQuarterPi}, zero[4] = {0, 0, 0, 0};
  const double x[3] = {1, 0, 0}, w[3] = {0.3, -1.7, 2.9}, nanVector[3] = {1, kNaN, 0};
  ASSERT_EQ(QuaternionRotateVector3(quarterZ, x, v), 1);
  ExpectNear3(v, 0, 1, 0, 4e-16);
  // A zero quaternion acts as the identity and returns the vector unchanged to the bit.
  ASSERT_EQ(QuaternionRotateVector3(zero, w, v), 1);
  for (int i = 0; i < 3; ++i) EXPECT_SAME_BITS(v[i], w[i]);
  // One NaN in the vector gives the zero vector, not a partly valid result.
  ASSERT_EQ(QuaternionRotateVector3(quarterZ, nanVector, v), 1);
  ExpectNear3(v, 0, 0, 0, 0);

  const double two[4] = {2, 0, 0, 0}, withInf[4] = {1, kInf, 0, 0};
  ASSERT_EQ(GetGravityBody(two, v), 1);
  ExpectNear3(v, 0, 0, 1, 0);
  // The zero quaternion counts as no rotation and gives straight up, while a non-finite one gives
  // the zero vector. Callers can tell the two apart.
  ASSERT_EQ(GetGravityBody(zero, v), 1);
  ExpectNear3(v, 0, 0, 1, 0);
  ASSERT_EQ(GetGravityBody(withInf, v), 1);
  ExpectNear3(v, 0, 0, 0, 0);
  double q[4];
  // Turning about the vertical must not change the up direction in body axes, so the expected
  // value contains no yaw: about (0.1987, 0.0978, 0.9752) each time.
  for (double yaw : {-2.0, 0.0, 1.0, 3.0}) {
    ASSERT_EQ(GetQuaternionFromYawPitchRoll(yaw, 0.2, 0.1, q), 1);
    ASSERT_EQ(GetGravityBody(q, v), 1);
    ExpectNear3(v, std::sin(0.2), std::cos(0.2) * std::sin(0.1), std::cos(0.2) * std::cos(0.1), 1e-15);
  }
}

// t = 2 (u x v), v' = v + w t + u x t, each sum left to right.
TEST(RotationExports, RotateVectorUsesTheDocumentedOperationOrder) {
  const double q[4] = {0.6, -0.48, 0.0, 0.64};  // unit: normalising leaves it as is
  const double v[3] = {0.3, -1.7, 2.9};
  const double w = q[0], ux = q[1], uy = q[2], uz = q[3];
  const double tx = 2 * (uy * v[2] - uz * v[1]), ty = 2 * (uz * v[0] - ux * v[2]), tz = 2 * (ux * v[1] - uy * v[0]);
  double out[3];
  ASSERT_EQ(QuaternionRotateVector3(q, v, out), 1);
  EXPECT_SAME_BITS(out[0], v[0] + w * tx + (uy * tz - uz * ty));
  EXPECT_SAME_BITS(out[1], v[1] + w * ty + (uz * tx - ux * tz));
  EXPECT_SAME_BITS(out[2], v[2] + w * tz + (ux * ty - uy * tx));
}

// A non-finite value in any position of either input gives (0, 0, 0), even
// with a degenerate quaternion; GetGravityBody likewise for the quaternion.
TEST(RotationExports, AnyNonFiniteInputGivesTheZeroVector) {
  const double unit[4] = {0.6, -0.48, 0.0, 0.64}, zero[4] = {0, 0, 0, 0}, v[3] = {1, 2, 3};
  double out[3];
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    for (int i = 0; i < 4; ++i) {
      double q[4] = {unit[0], unit[1], unit[2], unit[3]};
      q[i] = bad;
      ASSERT_EQ(QuaternionRotateVector3(q, v, out), 1);
      ExpectNear3(out, 0, 0, 0, 0);
      ASSERT_EQ(GetGravityBody(q, out), 1);
      ExpectNear3(out, 0, 0, 0, 0);
    }
    for (int i = 0; i < 3; ++i) {
      double w[3] = {v[0], v[1], v[2]};
      w[i] = bad;
      for (const double* q : {unit, zero}) {
        ASSERT_EQ(QuaternionRotateVector3(q, w, out), 1);
        ExpectNear3(out, 0, 0, 0, 0);
      }
    }
  }
}

// A positive pitch lifts the body x axis towards world +z: the body's
// nose-up attitude sees gravity's up axis on its +x side.
TEST(RotationExports, PositivePitchLiftsTheBodyXAxis) {
  double q[4], v[3];
  const double x[3] = {1, 0, 0};
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.0, 0.3, 0.0, q), 1);
  ASSERT_EQ(QuaternionRotateVector3(q, x, v), 1);
  EXPECT_GT(v[2], 0.0);
  ASSERT_EQ(GetGravityBody(q, v), 1);
  EXPECT_GT(v[0], 0.0);
}

TEST(RotationExports, SeriesRotateVectorKeepsEachSampleApart) {
  // Sample 0 is the identity, sample 1 a quarter turn about z, sample 2 invalid. The invalid one
  // yields zeros in its own three doubles and leaves the results before it alone.
  const double series[12] = {1, 0, 0, 0, orvanta_test::kCosQuarterPi, 0, 0, orvanta_test::kSinQuarterPi, kNaN, 0, 0, 0};
  const double x[3] = {1, 0, 0};
  double out[9];
  ASSERT_EQ(QuaternionSeriesRotateVector3(series, 3, x, out), 1);
  ExpectNear3(out, 1, 0, 0, 0);
  ExpectNear3(out + 3, 0, 1, 0, 4e-16);
  ExpectNear3(out + 6, 0, 0, 0, 0);
}

TEST(FrameExports, BodyAndWorldForms) {
  const double tenDegrees = 10 * kPi / 180;
  double r[4], roll[4], q[4], a[3];
  // The reference faces world +y. The extra turn is about the body's x axis, so the body form
  // reports a roll of 10 degrees. In world axes the same turn is about +y, which the convention
  // calls a pitch of -10 degrees.
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(kPi / 2, 0, 0, r), 1);
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0, 0, tenDegrees, roll), 1);
  // q = r (x) roll, written out with the product's fixed order.
  q[0] = r[0] * roll[0] - r[1] * roll[1] - r[2] * roll[2] - r[3] * roll[3];
  q[1] = r[0] * roll[1] + r[1] * roll[0] + r[2] * roll[3] - r[3] * roll[2];
  q[2] = r[0] * roll[2] - r[1] * roll[3] + r[2] * roll[0] + r[3] * roll[1];
  q[3] = r[0] * roll[3] + r[1] * roll[2] - r[2] * roll[1] + r[3] * roll[0];
  ASSERT_EQ(GetBodyYawPitchRoll(q, r, a), 1);
  ExpectNear3(a, 0, 0, tenDegrees, 1e-15);
  ASSERT_EQ(GetWorldYawPitchRoll(q, r, a), 1);
  ExpectNear3(a, 0, -tenDegrees, 0, 1e-15);

  // Lengths do not matter.
  double q10[4], r3[4], unit[4], scaled[4];
  // If the lengths were carried through, the scaled product would be 30 times too long.
  for (int i = 0; i < 4; ++i) q10[i] = 10 * q[i], r3[i] = 3 * r[i];
  ASSERT_EQ(GetBodyQuaternion(q, r, unit), 1);
  ASSERT_EQ(GetBodyQuaternion(q10, r3, scaled), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(scaled[i], unit[i], 2e-16);
  ASSERT_EQ(GetWorldQuaternion(q, r, unit), 1);
  ASSERT_EQ(GetWorldQuaternion(q10, r3, scaled), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(scaled[i], unit[i], 2e-16);

  // q equal to r: no turn in either form.
  ASSERT_EQ(GetBodyYawPitchRoll(q, q, a), 1);
  ExpectNear3(a, 0, 0, 0, 1e-15);
  ASSERT_EQ(GetWorldYawPitchRoll(q, q, a), 1);
  ExpectNear3(a, 0, 0, 0, 1e-15);
}

TEST(FrameExports, DegenerateInputs) {
  const double bad[4] = {kNaN, 0, 0, 0};
  double r[4], out[4], a[3];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(kPi / 2, 0, 0, r), 1);
  ASSERT_EQ(GetBodyQuaternion(bad, r, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
  ASSERT_EQ(GetWorldQuaternion(bad, r, out), 1);
  EXPECT_NEAR(out[0], r[0], 2e-16);
  EXPECT_NEAR(out[3], -r[3], 2e-16);
  ASSERT_EQ(GetWorldYawPitchRoll(bad, r, a), 1);
  ExpectNear3(a, -kPi / 2, 0, 0, 1e-15);
  ASSERT_EQ(GetBodyQuaternion(r, bad, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
  const double q5[4] = {5 * r[0], 5 * r[1], 5 * r[2], 5 * r[3]};
  ASSERT_EQ(GetWorldQuaternion(q5, bad, out), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], r[i], 2e-16);

  const double tiny[4] = {1e-7, 0, 0, 0}, tinyTurn[4] = {0.6e-7, 0.8e-7, 0, 0};
  ASSERT_EQ(GetBodyQuaternion(tiny, tiny, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
  ASSERT_EQ(GetWorldQuaternion(tiny, tiny, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
  ASSERT_EQ(GetBodyQuaternion(tinyTurn, tiny, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
  ASSERT_EQ(GetWorldQuaternion(tinyTurn, tiny, out), 1);
  EXPECT_NEAR(out[0], 0.6, 2e-16);
  EXPECT_NEAR(out[1], 0.8, 2e-16);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 0.0);
  // Each below 1e-12 on its own: the world form sees two identities.
  const double belowX[4] = {0, 1e-13, 0, 0}, belowY[4] = {0, 0, 1e-13, 0};
  ASSERT_EQ(GetWorldQuaternion(belowX, belowY, out), 1);
  ExpectQuaternion(out, 1, 0, 0, 0);
}

// ---- A real recording ----------------------------------------------------

struct Recording {
  std::vector<double> accelerometer;  // m/s^2, x, y, z per sample
  std::vector<double> attitudes;      // optical ground truth, w, x, y, z per sample (NaN in drop-outs)
  // Runs parallel to the other two: sample i has its flag at i, its acceleration from 3 * i and
  // its attitude from 4 * i.
  std::vector<bool> atRest;
};

// Columns: t, gyro x y z, acc x y z, q w x y z, movement.
bool ReadSlowRotation(Recording& recording) {
  std::ifstream file(std::string(ORVANTA_DATA_DIR) + "/motion-slow-rotation-groundtruth.csv");
  if (!file) return false;
  std::string line;
  // The first line holds the column names and is dropped.
  std::getline(file, line);
  while (std::getline(file, line)) {
    double v[12];
    const char* p = line.c_str();
    // strtod stops at the comma, which is then stepped over; at the end of the line the pointer
    // stays put. A row with too few fields gets 0 for the rest. The text "nan" is read as a NaN,
    // which is how drop-outs arrive in the attitudes.
    for (double& value : v) {
      char* end = nullptr;
      value = std::strtod(p, &end);
      p = *end == ',' ? end + 1 : end;
    }
    // Time and gyro, columns 0 to 6 without 4 to 6, are parsed only to reach the columns after
    // them.
    recording.accelerometer.insert(recording.accelerometer.end(), v + 4, v + 7);
    recording.attitudes.insert(recording.attitudes.end(), v + 7, v + 11);
    recording.atRest.push_back(v[11] == 0);
  }
  // A file with a header but no rows counts as not read.
  return !recording.atRest.empty();
}

// The recording's optical attitudes carry the sensor frame into a world frame
// with z up, the library's convention: at rest the accelerometer must point
// along the gravity direction the library derives from them, and every
// attitude must survive the trip through yaw, pitch and roll as a rotation.
TEST(OrientationExportsOnARecording, GroundTruthAttitudesMatchTheAccelerometerAndRoundTrip) {
  Recording rec;
  ORVANTA_REQUIRE_DATA(ReadSlowRotation(rec), "recording not found in " << ORVANTA_DATA_DIR);
  const int32_t count = static_cast<int32_t>(rec.atRest.size());
  std::vector<double> up(3 * rec.atRest.size()), angles(3 * rec.atRest.size()), back(4 * rec.atRest.size());
  // The whole recording goes through in one call each way, drop-outs included.
  ASSERT_EQ(GetYawPitchRollSeries(rec.attitudes.data(), count, angles.data()), 1);
  ASSERT_EQ(GetQuaternionSeriesFromYawPitchRollSeries(angles.data(), count, back.data()), 1);

  double sumAngleAtRest = 0, maxAngleAtRest = 0;
  int rest = 0, dropouts = 0;
  for (std::size_t i = 0; i < rec.atRest.size(); ++i) {
    const double* q = rec.attitudes.data() + 4 * i;
    // A drop-out must give zero angles. It is then skipped, because its NaN would make the dot
    // product below fail.
    if (std::isnan(q[0])) {
      ++dropouts;
      ExpectNear3(angles.data() + 3 * i, 0, 0, 0, 0);
      continue;
    }
    const double* b = back.data() + 4 * i;
    // The recorded attitude need not have unit length, so the dot product is divided by it; the
    // converted one is already a unit quaternion.
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const double dot = (q[0] * b[0] + q[1] * b[1] + q[2] * b[2] + q[3] * b[3]) / n;
    // The absolute value is taken because q and -q are the same rotation. The dot product is the
    // cosine of half the angle between the two, so 1e-12 allows a difference of about 2.8e-6 rad.
    ASSERT_NEAR(std::fabs(dot), 1.0, 1e-12) << "sample " << i;
    // While moving, the accelerometer also measures the motion itself and no longer points
    // straight up.
    if (!rec.atRest[i]) continue;
    double g[3];
    ASSERT_EQ(GetGravityBody(q, g), 1);
    const double* acc = rec.accelerometer.data() + 3 * i;
    const double norm = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
    const double cosine = (g[0] * acc[0] + g[1] * acc[1] + g[2] * acc[2]) / norm;
    // Rounding can lift the cosine slightly above 1, where acos would return NaN and spoil the
    // sum.
    const double angle = std::acos(std::min(1.0, cosine));
    sumAngleAtRest += angle;
    maxAngleAtRest = std::max(maxAngleAtRest, angle);
    ++rest;
  }
  // Makes sure that the average below rests on many samples and does not divide by zero.
  ASSERT_GT(rest, 1000);
  // Shows that the drop-out branch above really ran.
  EXPECT_GT(dropouts, 0);
  // The optical and inertial frames agree to a fraction of a degree on
  // average; a conjugated attitude would be off by about 5 degrees.
  EXPECT_LT(sumAngleAtRest / rest, 0.02);
  // In degrees the limits are about 1.1 for the average and 3.4 for the worst sample.
  EXPECT_LT(maxAngleAtRest, 0.06);
}

}  // namespace
