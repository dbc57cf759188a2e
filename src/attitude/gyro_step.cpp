/*
 * Advances an attitude quaternion by one time step under a constant body rate, by a first-order or
 * a four-stage method. Both integrators first turn away an unusable dt, then bring q to unit
 * length and work from that value. The first-order path hands over to the inline step in the
 * header, while the four-stage path calls the derivative once per stage. No state is kept between
 * calls, so a series has to pass each result back in as the next q.
 */
#include "attitude/gyro_step.h"

#include "attitude/renormalization.h"
#include "interface/finite.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// base + scale * k, each component formed as k * scale + base: one RK4 stage
// (and the final combination) before its normalisation.
Eigen::Quaterniond AddScaled(const Eigen::Quaterniond& base, const Eigen::Quaterniond& k, double scale) {
  // Eigen's four-scalar constructor takes w first, although its coefficient storage puts w last.
  return Eigen::Quaterniond(k.w() * scale + base.w(), k.x() * scale + base.x(), k.y() * scale + base.y(),
                            k.z() * scale + base.z());
}

// ((k1 + 2 k2) + 2 k3) + k4, component by component.
Eigen::Quaterniond WeightedStageSum(const Eigen::Quaterniond& k1, const Eigen::Quaterniond& k2,
                                    const Eigen::Quaterniond& k3, const Eigen::Quaterniond& k4) {
  auto sum = [](double a, double b, double c, double d) { return ((a + 2.0 * b) + 2.0 * c) + d; };
  return Eigen::Quaterniond(sum(k1.w(), k2.w(), k3.w(), k4.w()), sum(k1.x(), k2.x(), k3.x(), k4.x()),
                            sum(k1.y(), k2.y(), k3.y(), k4.y()), sum(k1.z(), k2.z(), k3.z(), k4.z()));
}

}  // namespace

Eigen::Quaterniond QuaternionDerivative(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega) {
  if (!IsFiniteQuaternionValues(q.w(), q.x(), q.y(), q.z()) ||
      !IsFiniteVector3Values(omega.x(), omega.y(), omega.z())) {
    return Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
  }
  const double w = q.w(), x = q.x(), y = q.y(), z = q.z();
  const double wx = omega.x(), wy = omega.y(), wz = omega.z();
  // For the identity and a rate of (0, 0, 2) this gives (0, 0, 0, 1).
  return Eigen::Quaterniond(0.5 * (-x * wx - y * wy - z * wz), 0.5 * (w * wx + y * wz - z * wy),
                            0.5 * (w * wy - x * wz + z * wx), 0.5 * (w * wz + x * wy - y * wx));
}

Eigen::Quaterniond IntegrateGyroEuler(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega, double dt) {
  if (!IsValidTimeStep(dt)) return NormalizeOrIdentity(q);
  // In a series, a step that falls back to the identity loses the heading, since the next sample
  // continues from it.
  return QuaternionOf(EulerStepFromUnit(RenormalizeOrIdentity(ValuesOf(q)), omega, dt));
}

Eigen::Quaterniond IntegrateGyroRK4(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega, double dt) {
  if (!IsValidTimeStep(dt)) return NormalizeOrIdentity(q);
  const Eigen::Quaterniond q0 = QuaternionOf(RenormalizeOrIdentity(ValuesOf(q)));
  const double h = dt * 0.5;
  const Eigen::Quaterniond k1 = QuaternionDerivative(q0, omega);
  // Each stage is displaced from q0, not from the stage before it; k1 and k2 are applied over half
  // the step, k3 over all of it.
  const Eigen::Quaterniond q1 = NormalizeOrIdentity(AddScaled(q0, k1, h));
  const Eigen::Quaterniond k2 = QuaternionDerivative(q1, omega);
  const Eigen::Quaterniond q2 = NormalizeOrIdentity(AddScaled(q0, k2, h));
  const Eigen::Quaterniond k3 = QuaternionDerivative(q2, omega);
  const Eigen::Quaterniond q3 = NormalizeOrIdentity(AddScaled(q0, k3, dt));
  const Eigen::Quaterniond k4 = QuaternionDerivative(q3, omega);
  // The weights 1, 2, 2, 1 add up to 6, so four equal slopes k would move q0 by exactly k * dt
  // before normalisation.
  return NormalizeOrIdentity(AddScaled(q0, WeightedStageSum(k1, k2, k3, k4), dt / 6.0));
}

}  // namespace orvanta
