// One table of edge-case rotations run through every property of the
// orientation operations. Rotations are compared as rotation matrices, never
// as angles, so that equivalent angle triplets (wrapped yaw, gimbal lock)
// compare equal. The angle convention is checked against an independent
// derivation: R = Rz(yaw) Ry(-pitch) Rx(roll) built from elementary matrices.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "orientation/frames.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta {
namespace {

constexpr double kPi = std::numbers::pi;

struct EdgeRotation {
  const char* name;
  double yaw, pitch, roll;  // rad, the input of QuaternionFromYawPitchRoll
  bool negated;             // use -q: the same rotation with the opposite sign
  // The angles YawPitchRollFromQuaternion must report, when they are unique.
  std::optional<std::array<double, 3>> reported;
  // Largest element difference of rotation matrices after a round trip.
  double tolerance = 2e-15;
  // Largest difference of a reported angle from `reported`, beyond a few ulps
  // of its size.
  double angleTolerance = 0.0;
};

const EdgeRotation kTable[] = {
    {"identity", 0, 0, 0, false, {{0, 0, 0}}},
    {"negated identity", 0, 0, 0, true, {{0, 0, 0}}},
    {"ordinary", 0.3, 0.2, 0.1, false, {{0.3, 0.2, 0.1}}},
    {"ordinary negated", 0.3, 0.2, 0.1, true, {{0.3, 0.2, 0.1}}},
    {"all negative", -2.5, -1.2, -0.7, false, {{-2.5, -1.2, -0.7}}},
    {"tiny yaw", 1e-9, 0, 0, false, {{1e-9, 0, 0}}},
    {"tiny pitch", 0, 1e-10, 0, false, {{0, 1e-10, 0}}},
    {"tiny mixed", 1e-8, -2e-8, 3e-8, false, {{1e-8, -2e-8, 3e-8}}},
    {"tiny near underflow", 1e-300, -1e-300, 1e-300, false, {{1e-300, -1e-300, 1e-300}}},
    {"yaw exactly pi", kPi, 0, 0, false, std::nullopt},
    {"yaw exactly -pi", -kPi, 0.1, 0, false, std::nullopt},
    {"roll exactly pi", 0, 0.3, kPi, false, std::nullopt},
    {"pitch exactly pi", 0.2, kPi, 0.1, false, std::nullopt},
    {"half turns about all axes", kPi, kPi, kPi, false, std::nullopt},
    {"gimbal lock +pi/2", 0.3, kPi / 2, 0.1, false, {{0.4, kPi / 2, 0}}},
    {"gimbal lock -pi/2", 0.3, -kPi / 2, 0.1, false, {{0.2, -kPi / 2, 0}}},
    {"gimbal lock negated", 0.3, kPi / 2, 0.1, true, {{0.4, kPi / 2, 0}}},
    {"gimbal lock wrapping yaw", 3.0, kPi / 2, 0.5, false, {{3.5 - 2 * kPi, kPi / 2, 0}}},
    // Just off the lock the ordinary branch runs on ill-conditioned values:
    // asin amplifies the rounding of its argument by 1/cos(pitch) = 1e6.
    {"near gimbal lock +", 0.3, kPi / 2 - 1e-6, 0.1, false, std::nullopt, 1e-9},
    {"near gimbal lock -", 0.3, -kPi / 2 + 1e-6, 0.1, false, std::nullopt, 1e-9},
    // sin(pitch) is 1 - 4.5e-16, four doubles below 1: still off the lock, so
    // roll and yaw stay apart; the arc sine's amplification (1/cos(pitch) =
    // 3e7) leaves errors near 1e-9 in the angles and the matrix.
    {"within 1e-15 of gimbal lock +", 0.3, kPi / 2 - 3e-8, 0.1, false, {{0.3, kPi / 2 - 3e-8, 0.1}}, 2e-9, 2e-9},
    {"within 1e-15 of gimbal lock -", 0.3, -kPi / 2 + 3e-8, 0.1, false, {{0.3, -kPi / 2 + 3e-8, 0.1}}, 2e-9, 2e-9},
    {"negative w from yaw beyond pi", 4.0, 0.2, 0.1, false, {{4.0 - 2 * kPi, 0.2, 0.1}}},
    {"negative w from roll below -pi", 0.5, -0.3, -3.5, false, {{0.5, -0.3, -3.5 + 2 * kPi}}},
    {"many turns", 100.0, 0.4, -50.0, false, std::nullopt},
};

using Matrix3 = Eigen::Matrix3d;

Matrix3 Rx(double a) {
  Matrix3 m;
  m << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
  return m;
}
Matrix3 Ry(double a) {
  Matrix3 m;
  m << std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a);
  return m;
}
Matrix3 Rz(double a) {
  Matrix3 m;
  m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  return m;
}

// The convention stated independently of the library's quaternion code.
Matrix3 ConventionMatrix(double yaw, double pitch, double roll) { return Rz(yaw) * Ry(-pitch) * Rx(roll); }

// Rotation matrix of a unit quaternion (body to world).
Matrix3 MatrixOf(const Eigen::Quaterniond& q) {
  const double w = q.w(), x = q.x(), y = q.y(), z = q.z();
  Matrix3 m;
  m << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
      2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),   //
      2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y);
  return m;
}

double MaxDifference(const Matrix3& a, const Matrix3& b) { return (a - b).cwiseAbs().maxCoeff(); }

Eigen::Quaterniond Negated(const Eigen::Quaterniond& q) { return Eigen::Quaterniond(-q.w(), -q.x(), -q.y(), -q.z()); }

Eigen::Quaterniond QuaternionOf(const EdgeRotation& e) {
  const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(e.yaw, e.pitch, e.roll);
  return e.negated ? Negated(q) : q;
}

double Norm(const Eigen::Quaterniond& q) {
  return std::sqrt(q.w() * q.w() + q.x() * q.x() + q.y() * q.y() + q.z() * q.z());
}

// A second attitude to measure the table against.
const Eigen::Quaterniond kReference = QuaternionFromYawPitchRoll(0.7, -0.4, 2.0);

const Eigen::Vector3d kVectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -1.2, 2.5}};

TEST(EdgeRotations, QuaternionFromYawPitchRollIsUnitAndFollowsTheConvention) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Quaterniond q = QuaternionOf(e);
    EXPECT_NEAR(Norm(q), 1.0, 1e-15);
    EXPECT_LE(MaxDifference(MatrixOf(q), ConventionMatrix(e.yaw, e.pitch, e.roll)), 2e-15);
  }
}

TEST(EdgeRotations, ReportedAnglesLieInRangeAndGiveTheRotationBack) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Quaterniond q = QuaternionOf(e);
    const YawPitchRoll a = YawPitchRollFromQuaternion(q);
    EXPECT_LE(std::fabs(a.yaw), kPi);
    EXPECT_LE(std::fabs(a.pitch), kPi / 2);
    EXPECT_LE(std::fabs(a.roll), kPi);
    EXPECT_LE(MaxDifference(ConventionMatrix(a.yaw, a.pitch, a.roll), MatrixOf(q)), e.tolerance);
    EXPECT_LE(MaxDifference(MatrixOf(QuaternionFromYawPitchRoll(a.yaw, a.pitch, a.roll)), MatrixOf(q)),
              e.tolerance);
  }
}

// Where the angles are unique they come back to within a few ulps of their
// own size, tiny angles included; at gimbal lock roll is exactly 0.
TEST(EdgeRotations, UniqueAnglesComeBackAsReported) {
  for (const EdgeRotation& e : kTable) {
    if (!e.reported) continue;
    SCOPED_TRACE(e.name);
    const YawPitchRoll a = YawPitchRollFromQuaternion(QuaternionOf(e));
    const std::array<double, 3> actual = {a.yaw, a.pitch, a.roll};
    for (int i = 0; i < 3; ++i) {
      const double expected = (*e.reported)[i];
      EXPECT_NEAR(actual[i], expected, 4e-16 * std::fabs(expected) + 1e-300 + e.angleTolerance) << "angle " << i;
    }
    if (std::fabs(e.pitch) == kPi / 2) {
      EXPECT_EQ(a.roll, 0.0);
    }
  }
}

// q and -q are the same rotation: every result is the same to the bit.
TEST(EdgeRotations, NegatedQuaternionGivesTheSameResults) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Quaterniond q = QuaternionOf(e), minus = Negated(q);
    const YawPitchRoll a = YawPitchRollFromQuaternion(q), b = YawPitchRollFromQuaternion(minus);
    EXPECT_EQ(a.yaw, b.yaw);
    EXPECT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.roll, b.roll);
    for (const Eigen::Vector3d& v : kVectors) EXPECT_EQ(RotateVector3(q, v), RotateVector3(minus, v));
    EXPECT_EQ(GravityBody(q), GravityBody(minus));
  }
}

TEST(EdgeRotations, RotateVector3AppliesTheRotationMatrix) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Quaterniond q = QuaternionOf(e);
    const Matrix3 r = ConventionMatrix(e.yaw, e.pitch, e.roll);
    for (const Eigen::Vector3d& v : kVectors) {
      EXPECT_LE((RotateVector3(q, v) - r * v).cwiseAbs().maxCoeff(), 4e-15 * v.norm());
      // The length of q does not matter.
      const Eigen::Quaterniond scaled(3 * q.w(), 3 * q.x(), 3 * q.y(), 3 * q.z());
      EXPECT_LE((RotateVector3(scaled, v) - r * v).cwiseAbs().maxCoeff(), 4e-15 * v.norm());
    }
  }
}

// World up in body coordinates: the transpose of R applied to +z, which the
// convention makes (sin pitch, cos pitch sin roll, cos pitch cos roll).
TEST(EdgeRotations, GravityBodyIsWorldUpInBodyAxes) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Vector3d expected(std::sin(e.pitch), std::cos(e.pitch) * std::sin(e.roll),
                                   std::cos(e.pitch) * std::cos(e.roll));
    const Eigen::Vector3d g = GravityBody(QuaternionOf(e));
    EXPECT_LE((g - expected).cwiseAbs().maxCoeff(), 2e-15);
    EXPECT_LE((g - ConventionMatrix(e.yaw, e.pitch, e.roll).transpose() * Eigen::Vector3d::UnitZ())
                  .cwiseAbs()
                  .maxCoeff(),
              2e-15);
  }
}

// q = r (x) db and q = dw (x) r, checked as matrices: R(q) = R(r) R(db) and
// R(q) = R(dw) R(r). Measured against itself, every entry is the identity.
TEST(EdgeRotations, RelativeRotationsComposeBackToTheAttitude) {
  for (const EdgeRotation& e : kTable) {
    SCOPED_TRACE(e.name);
    const Eigen::Quaterniond q = QuaternionOf(e);
    const Matrix3 rq = MatrixOf(q), rr = MatrixOf(kReference);
    const Eigen::Quaterniond body = BodyRelativeQuaternion(q, kReference);
    const Eigen::Quaterniond world = WorldRelativeQuaternion(q, kReference);
    EXPECT_NEAR(Norm(body), 1.0, 1e-15);
    EXPECT_NEAR(Norm(world), 1.0, 1e-15);
    EXPECT_LE(MaxDifference(rr * MatrixOf(body), rq), 4e-15);
    EXPECT_LE(MaxDifference(MatrixOf(world) * rr, rq), 4e-15);
    EXPECT_LE(MaxDifference(MatrixOf(BodyRelativeQuaternion(q, q)), Matrix3::Identity()), 1e-15);
    EXPECT_LE(MaxDifference(MatrixOf(WorldRelativeQuaternion(q, q)), Matrix3::Identity()), 1e-15);
  }
}

}  // namespace
}  // namespace orvanta
