#include "motion_recording.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "elementary/elementary.h"
#include "normal_noise.h"

namespace orvanta_sim {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Where time t lies within [start, start + duration], or a negative value
// outside it.
double Phase(double t, double start, double duration) {
  if (t < start || t > start + duration) return -1.0;
  return (t - start) / duration;
}

Eigen::Quaterniond PureQuaternion(const Eigen::Vector3d& v) { return Eigen::Quaterniond(0.0, v.x(), v.y(), v.z()); }

Eigen::Quaterniond Scaled(const Eigen::Quaterniond& q, double s) { return Eigen::Quaterniond(q.coeffs() * s); }

Eigen::Quaterniond Sum(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return Eigen::Quaterniond(a.coeffs() + b.coeffs());
}

// dq/dt = 1/2 q (x) (0, omega(t)).
Eigen::Quaterniond AttitudeRate(const Eigen::Quaterniond& q, const std::vector<Turn>& turns, double t) {
  return Scaled(q * PureQuaternion(TurnRate(turns, t)), 0.5);
}

// One classical Runge-Kutta step of length h from time t, normalised.
Eigen::Quaterniond RungeKuttaStep(const Eigen::Quaterniond& q, const std::vector<Turn>& turns, double t, double h) {
  const Eigen::Quaterniond k1 = AttitudeRate(q, turns, t);
  const Eigen::Quaterniond k2 = AttitudeRate(Sum(q, Scaled(k1, 0.5 * h)), turns, t + 0.5 * h);
  const Eigen::Quaterniond k3 = AttitudeRate(Sum(q, Scaled(k2, 0.5 * h)), turns, t + 0.5 * h);
  const Eigen::Quaterniond k4 = AttitudeRate(Sum(q, Scaled(k3, h)), turns, t + h);
  const Eigen::Vector4d slope = k1.coeffs() + 2.0 * k2.coeffs() + 2.0 * k3.coeffs() + k4.coeffs();
  return Eigen::Quaterniond(q.coeffs() + slope * (h / 6.0)).normalized();
}

// Specific force in body axes: world acceleration plus the gravity reaction,
// seen in the body.
Eigen::Vector3d SpecificForce(const Eigen::Quaterniond& attitude, const Eigen::Vector3d& linearAcceleration,
                              double gravity) {
  const Eigen::Vector3d world = linearAcceleration + Eigen::Vector3d(0.0, 0.0, gravity);
  return attitude.conjugate() * world;
}

// The mean body rate over the sample period [t, t + substeps x h]: Simpson's
// rule on every substep, exact for rates that are cubic within a substep.
Eigen::Vector3d MeanTurnRate(const std::vector<Turn>& turns, double t, double h, std::size_t substeps) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  for (std::size_t k = 0; k < substeps; ++k) {
    const double t0 = t + static_cast<double>(k) * h;
    sum += TurnRate(turns, t0) + 4.0 * TurnRate(turns, t0 + 0.5 * h) + TurnRate(turns, t0 + h);
  }
  return sum / (6.0 * static_cast<double>(substeps));
}

bool IsPositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

bool AreValid(const MotionOptions& options) {
  if (!IsPositiveFinite(options.samplePeriod) || !IsPositiveFinite(options.duration) || options.substeps < 1) {
    return false;
  }
  if (options.duration / options.samplePeriod < 2.0) return false;
  for (const Turn& turn : options.turns) {
    if (!IsPositiveFinite(turn.duration)) return false;
  }
  for (const Shake& shake : options.shakes) {
    if (!IsPositiveFinite(shake.duration)) return false;
  }
  return true;
}

// Swings of +-amplitude about one body axis, back to back: each swing goes
// out and back within `period` seconds.
void AppendSwings(std::vector<Turn>& turns, double start, int count, double period, const Eigen::Vector3d& axis,
                  double amplitude) {
  for (int k = 0; k < count; ++k) {
    const double sign = (k % 2 == 0) ? 1.0 : -1.0;
    const double t0 = start + period * k;
    turns.push_back({t0, 0.5 * period, axis, sign * amplitude});
    turns.push_back({t0 + 0.5 * period, 0.5 * period, axis, -sign * amplitude});
  }
}

}  // namespace

std::vector<Turn> DefaultTurns() {
  const Eigen::Vector3d x = Eigen::Vector3d::UnitX();
  const Eigen::Vector3d y = Eigen::Vector3d::UnitY();
  const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
  std::vector<Turn> turns = {
      // One axis at a time: heading, pitch and roll, then back to level.
      {4.0, 3.0, z, 90.0 * kDegree},
      {8.0, 2.0, y, 35.0 * kDegree},
      {11.0, 2.0, x, 50.0 * kDegree},
      {14.0, 2.0, x, -50.0 * kDegree},
      {17.0, 2.0, y, -35.0 * kDegree},
      {20.0, 3.0, z, -120.0 * kDegree},
      // Skewed axes, out and back, the second time with a heading change and
      // a roll overlapping it.
      {24.0, 3.0, Eigen::Vector3d(1.0, 1.0, 1.0), 70.0 * kDegree},
      {28.0, 3.0, Eigen::Vector3d(1.0, 1.0, 1.0), -70.0 * kDegree},
      {31.5, 2.5, Eigen::Vector3d(1.0, -1.0, 0.5), 50.0 * kDegree},
      {32.5, 3.0, z, 60.0 * kDegree},
      {34.5, 2.5, Eigen::Vector3d(1.0, -1.0, 0.5), -50.0 * kDegree},
      // A slow heading change of 180 degrees under roll swings.
      {38.0, 10.0, z, 180.0 * kDegree},
      // Tilted while the body is shaken, then level again.
      {49.0, 1.5, y, 25.0 * kDegree},
      {56.5, 1.5, y, -25.0 * kDegree},
      {58.5, 2.5, Eigen::Vector3d(-1.0, 0.5, 1.0), 60.0 * kDegree},
  };
  AppendSwings(turns, 38.0, 5, 2.0, x, 25.0 * kDegree);
  return turns;
}

std::vector<Shake> DefaultShakes() {
  // A shake of up to about 0.7 g at 2 Hz, mostly vertical, as on a bumpy
  // ride: the specific force leaves gravity in norm and in direction.
  return {{50.5, 5.5, Eigen::Vector3d(3.0, 1.0, 6.0), 2.0}};
}

Eigen::Vector3d TurnRate(const std::vector<Turn>& turns, double t) {
  Eigen::Vector3d rate = Eigen::Vector3d::Zero();
  for (const Turn& turn : turns) {
    const double tau = Phase(t, turn.start, turn.duration);
    const double axisNorm = turn.axis.norm();
    if (tau < 0.0 || !(axisNorm > 0.0)) continue;
    const double speed = turn.angle * std::numbers::pi * orvanta::Sin(std::numbers::pi * tau) / (2.0 * turn.duration);
    rate += turn.axis * (speed / axisNorm);
  }
  return rate;
}

Eigen::Vector3d ShakeAcceleration(const std::vector<Shake>& shakes, double t) {
  Eigen::Vector3d acceleration = Eigen::Vector3d::Zero();
  for (const Shake& shake : shakes) {
    const double tau = Phase(t, shake.start, shake.duration);
    if (tau < 0.0) continue;
    const double envelope = orvanta::Sin(std::numbers::pi * tau) * orvanta::Sin(std::numbers::pi * tau);
    acceleration += shake.amplitude * (envelope * orvanta::Sin(2.0 * std::numbers::pi * shake.frequency * (t - shake.start)));
  }
  return acceleration;
}

Eigen::Quaterniond AttitudeFromYawPitchRoll(double yaw, double pitch, double roll) {
  const Eigen::Quaterniond qYaw(Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()));
  const Eigen::Quaterniond qPitch(Eigen::AngleAxisd(-pitch, Eigen::Vector3d::UnitY()));
  const Eigen::Quaterniond qRoll(Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()));
  return qYaw * qPitch * qRoll;
}

std::vector<double> MotionRecording::TruthArray() const {
  std::vector<double> values;
  values.reserve(4 * truth.size());
  for (const Eigen::Quaterniond& q : truth) values.insert(values.end(), {q.w(), q.x(), q.y(), q.z()});
  return values;
}

MotionRecording GenerateMotionRecording(const MotionOptions& options) {
  MotionRecording motion;
  motion.samples.samplePeriod = options.samplePeriod;
  if (!AreValid(options)) return motion;

  const auto count = static_cast<std::size_t>(options.duration / options.samplePeriod);
  const double stillSamples = std::ceil(options.stillDuration / options.samplePeriod);
  motion.stillSampleCount = stillSamples > 0.0 ? std::min(count, static_cast<std::size_t>(stillSamples)) : 0;
  motion.samples.acc.reserve(count);
  motion.samples.gyro.reserve(count);
  motion.truth.reserve(count);
  motion.trueRate.reserve(count);

  const SensorErrors& errors = options.errors;
  const double h = options.samplePeriod / static_cast<double>(options.substeps);
  NormalNoise noise(options.seed);
  Eigen::Quaterniond attitude = AttitudeFromYawPitchRoll(0.0, options.initialPitch, options.initialRoll);
  motion.initialAttitude = attitude;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * options.samplePeriod;
    const Eigen::Vector3d rate = MeanTurnRate(options.turns, t, h, options.substeps);
    const Eigen::Vector3d force =
        SpecificForce(attitude, ShakeAcceleration(options.shakes, t), options.gravity);
    const Eigen::Vector3d accNoise = noise.NextVector(errors.accNoise);
    const Eigen::Vector3d gyroNoise = noise.NextVector(errors.gyroNoise);
    motion.samples.acc.push_back(errors.accBias + (force + accNoise).cwiseQuotient(errors.accScale));
    motion.samples.gyro.push_back(errors.gyroBias + rate + gyroNoise);
    motion.trueRate.push_back(rate);

    for (std::size_t k = 0; k < options.substeps; ++k) {
      attitude = RungeKuttaStep(attitude, options.turns, t + static_cast<double>(k) * h, h);
    }
    motion.truth.push_back(attitude);
  }
  return motion;
}

}  // namespace orvanta_sim
