/*
 * Simulates raw accelerometer and gyroscope readings of a body that rests with one body axis after
 * another pointing up and turns smoothly between those rests. The generator checks the options,
 * then alternates still phases and turns. Both work out the true specific force and body rate and
 * pass them through one sample builder, which applies the sensor errors. A single noise generator
 * runs through the whole recording, so the order of samples and draws decides the values a seed
 * gives.
 */
#include "recording_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "elementary/elementary.h"
#include "normal_noise.h"

namespace orvanta_sim {

namespace {

bool IsValidPose(int pose) { return pose >= 0 && pose < 6; }

Eigen::Vector3d Cross(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return Eigen::Vector3d(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

// Rodrigues' rotation of v by angle about the unit axis.
Eigen::Vector3d RotateAbout(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& v) {
  const double c = orvanta::Cos(angle);
  const double s = orvanta::Sin(angle);
  return v * c + Cross(axis, v) * s + axis * (axis.dot(v) * (1.0 - c));
}

// The fixed body axis of the turn from up axis `from` to up axis `to`.
Eigen::Vector3d TurnAxis(const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
  const Eigen::Vector3d cross = Cross(from, to);
  // The squared norm is 1 for perpendicular unit axes and 0 for equal or opposite ones, so 0.5
  // separates the cases cleanly.
  if (cross.squaredNorm() > 0.5) return cross;  // perpendicular unit axes
  // Opposite axes: the next body axis after the one `from` lies on.
  int axis = 0;
  // For example, from = -x gives index 0 and so a turn about y, which is perpendicular to x as a
  // half turn needs.
  from.cwiseAbs().maxCoeff(&axis);
  return Eigen::Vector3d::Unit((axis + 1) % 3);
}

// Appends one sensor sample pair built from the true specific force (unit of
// gravity) and the true body rate (rad/s).
void AppendSample(const Eigen::Vector3d& specificForce, const Eigen::Vector3d& rate, const SensorErrors& errors,
                  NormalNoise& noise, Recording& recording) {
  // Accelerometer noise is drawn before gyroscope noise; swapping the two changes every recording
  // made from a given seed.
  const Eigen::Vector3d accNoise = noise.NextVector(errors.accNoise);
  const Eigen::Vector3d gyroNoise = noise.NextVector(errors.gyroNoise);
  recording.acc.push_back(errors.accBias + specificForce.cwiseQuotient(errors.accScale) + accNoise);
  recording.gyro.push_back(errors.gyroBias + rate + gyroNoise);
}

void AppendStill(int pose, const SixPoseOptions& options, NormalNoise& noise, Recording& recording) {
  // Must come before the loop, while the recording's size is still the index of this phase's first
  // sample.
  recording.stillPhases.push_back({pose, recording.size(), options.stillSampleCount});
  const Eigen::Vector3d force = PoseAxis(pose) * options.gravity;
  for (std::size_t i = 0; i < options.stillSampleCount; ++i) {
    AppendSample(force, Eigen::Vector3d::Zero(), options.errors, noise, recording);
  }
}

// Turn sample j of T sits at the fraction tau = (j + 1) / (T + 1) of the turn;
// theta = angle (1 - cos(pi tau)) / 2 starts and ends at rest.
void AppendTurn(int fromPose, int toPose, const SixPoseOptions& options, NormalNoise& noise,
                Recording& recording) {
  const Eigen::Vector3d from = PoseAxis(fromPose);
  const Eigen::Vector3d to = PoseAxis(toPose);
  // Gives 0 for equal, pi/2 for perpendicular and pi for opposite axes.
  const double angle = orvanta::Atan2(Cross(from, to).norm(), from.dot(to));
  const Eigen::Vector3d axis = TurnAxis(from, to);
  const double steps = static_cast<double>(options.turnSampleCount + 1);
  // T turn samples leave T + 1 intervals, since the still samples on either side sit at tau = 0
  // and tau = 1.
  const double turnDuration = steps * options.samplePeriod;
  for (std::size_t j = 0; j < options.turnSampleCount; ++j) {
    const double tau = static_cast<double>(j + 1) / steps;
    // With T = 3 and a 90 degree turn, theta is about 13.2, 45 and 76.8 degrees.
    const double theta = angle * (1.0 - orvanta::Cos(std::numbers::pi * tau)) * 0.5;
    const double thetaRate = angle * std::numbers::pi * orvanta::Sin(std::numbers::pi * tau) * 0.5 / turnDuration;
    const Eigen::Vector3d force = RotateAbout(axis, theta, from) * options.gravity;
    // The rate is negative because the up direction is fixed in the world: seen from the body, it
    // rotates opposite to the body's own turn.
    AppendSample(force, -thetaRate * axis, options.errors, noise, recording);
  }
}

std::vector<double> Interleave(const std::vector<Eigen::Vector3d>& samples) {
  std::vector<double> values;
  values.reserve(3 * samples.size());
  for (const Eigen::Vector3d& s : samples) values.insert(values.end(), {s.x(), s.y(), s.z()});
  return values;
}

}  // namespace

// Even poses are positive axes and odd ones negative: 0 is +x, 1 is -x, 5 is -z. An invalid pose
// gives the zero vector.
Eigen::Vector3d PoseAxis(int pose) {
  if (!IsValidPose(pose)) return Eigen::Vector3d::Zero();
  Eigen::Vector3d axis = Eigen::Vector3d::Unit(pose / 2);
  return pose % 2 == 0 ? axis : Eigen::Vector3d(-axis);
}

std::vector<double> Recording::AccArray() const { return Interleave(acc); }

std::vector<double> Recording::GyroArray() const { return Interleave(gyro); }

std::vector<double> Recording::Rows() const {
  std::vector<double> rows;
  rows.reserve(6 * size());
  for (std::size_t i = 0; i < size(); ++i) {
    rows.insert(rows.end(), {acc[i].x(), acc[i].y(), acc[i].z(), gyro[i].x(), gyro[i].y(), gyro[i].z()});
  }
  return rows;
}

Recording GenerateSixPoseRecording(const SixPoseOptions& options) {
  Recording recording;
  recording.samplePeriod = options.samplePeriod;
  if (options.poses.empty() || !std::isfinite(options.samplePeriod) || options.samplePeriod <= 0.0) {
    return recording;
  }
  // All poses are checked before anything is appended, so one bad pose yields an empty recording,
  // not a partial one.
  for (int pose : options.poses) {
    if (!IsValidPose(pose)) return recording;
  }
  const std::size_t phases = options.poses.size();
  // The early return on empty poses keeps phases - 1 from wrapping around in unsigned arithmetic.
  const std::size_t total = phases * options.stillSampleCount + (phases - 1) * options.turnSampleCount;
  recording.acc.reserve(total);
  recording.gyro.reserve(total);

  NormalNoise noise(options.seed);
  for (std::size_t k = 0; k < phases; ++k) {
    if (k > 0) AppendTurn(options.poses[k - 1], options.poses[k], options, noise, recording);
    AppendStill(options.poses[k], options, noise, recording);
  }
  return recording;
}

}  // namespace orvanta_sim
