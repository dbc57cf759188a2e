/*
 * Builds the benchmark inputs on first request and hands out const references to cached copies,
 * one per type and size. The motion arrays come from one simulated period repeated to n samples,
 * and the Eigen sequences are converted from those same arrays, so both forms hold equal values.
 * Six-pose recordings are simulated separately for each size. The registration helpers ask for
 * their data ahead of the timing loop, which keeps generation out of the measured time.
 */
#include "bench_data.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "motion_recording.h"
#include "orvanta.h"
#include "recording_generator.h"

namespace orvanta_bench {
namespace {

// Repeats the values of `period` until `out` holds `length` of them.
std::vector<double> Repeat(const std::vector<double>& period, std::size_t length) {
  // The period must not be empty, since its size is the divisor. With 3000 values, element 3001
  // reads period[1], so the axes stay aligned.
  std::vector<double> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = period[i % period.size()];
  return out;
}

MotionArrays MakeMotion(std::size_t n) {
  static const orvanta_sim::MotionRecording motion = [] {
    orvanta_sim::MotionOptions options;
    options.samplePeriod = kMotionPeriod;
    // 64 s plus 0.032 s: the end falls midway between two sample times, so rounding cannot decide
    // whether a last sample fits.
    options.duration = kMotionPeriod * static_cast<double>(kMotionPeriodSamples) + 0.5 * kMotionPeriod;
    options.errors.accNoise = 0.02;
    options.errors.gyroNoise = 0.002;
    return orvanta_sim::GenerateMotionRecording(options);
  }();
  MotionArrays arrays;
  arrays.gyro = Repeat(motion.samples.GyroArray(), 3 * n);
  arrays.acc = Repeat(motion.samples.AccArray(), 3 * n);
  arrays.attitudes = Repeat(motion.TruthArray(), 4 * n);
  arrays.yawPitchRolls.assign(3 * n, 0.0);
  GetYawPitchRollSeries(arrays.attitudes.data(), static_cast<int32_t>(n), arrays.yawPitchRolls.data());
  const Eigen::Quaterniond& q0 = motion.initialAttitude;
  // Read by accessor because Eigen stores a quaternion as x, y, z, w, while the exports take w
  // first.
  const double start[4] = {q0.w(), q0.x(), q0.y(), q0.z()};
  std::copy(start, start + 4, arrays.start);
  // Yaw 0.3, pitch -0.2, roll 0.1 (rad).
  GetQuaternionFromYawPitchRoll(0.3, -0.2, 0.1, arrays.reference);
  return arrays;
}

std::vector<Eigen::Vector3d> Triplets(const std::vector<double>& a) {
  std::vector<Eigen::Vector3d> out(a.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Eigen::Vector3d(a[3 * i], a[3 * i + 1], a[3 * i + 2]);
  return out;
}

Eigen::Quaterniond QuaternionAt(const double* wxyz) { return Eigen::Quaterniond(wxyz[0], wxyz[1], wxyz[2], wxyz[3]); }

MotionSequences MakeSequences(std::size_t n) {
  const MotionArrays& a = Motion(n);
  MotionSequences s;
  s.gyro = Triplets(a.gyro);
  s.acc = Triplets(a.acc);
  s.yawPitchRolls = Triplets(a.yawPitchRolls);
  s.attitudes.resize(n);
  for (std::size_t i = 0; i < n; ++i) s.attitudes[i] = QuaternionAt(a.attitudes.data() + 4 * i);
  s.start = QuaternionAt(a.start);
  s.reference = QuaternionAt(a.reference);
  s.vector = Eigen::Vector3d(a.vector[0], a.vector[1], a.vector[2]);
  return s;
}

SixPoseArrays MakeSixPose(std::size_t n) {
  orvanta_sim::SixPoseOptions options;
  options.samplePeriod = kSamplePeriod;
  // For n = 10000 the still phases get 9505 / 6 = 1584 samples, and 6 * 1584 + 500 = 10004, so the
  // resizes below cut and never pad. The subtraction is unsigned, so n must cover the 500 turn
  // samples.
  options.turnSampleCount = 100;
  // Six still phases and five turns hold at least n samples.
  options.stillSampleCount = (n - 5 * options.turnSampleCount + 5) / 6;
  options.errors.accBias = Eigen::Vector3d(0.12, -0.08, 0.2);
  options.errors.accScale = Eigen::Vector3d(1.02, 0.98, 1.01);
  options.errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.005);
  options.errors.accNoise = 0.02;
  options.errors.gyroNoise = 0.002;
  options.seed = 9;
  const orvanta_sim::Recording recording = orvanta_sim::GenerateSixPoseRecording(options);
  SixPoseArrays arrays;
  arrays.acc = recording.AccArray();
  arrays.gyro = recording.GyroArray();
  arrays.rows = recording.Rows();
  arrays.acc.resize(3 * n);
  arrays.gyro.resize(3 * n);
  arrays.rows.resize(6 * n);
  return arrays;
}

template <class T, class Make>
const T& Cached(std::size_t n, Make make) {
  // Each T has its own map, so MakeSequences can call Motion while its own entry is being filled.
  // The unique_ptr keeps returned references valid as more sizes are added.
  static std::map<std::size_t, std::unique_ptr<T>> cache;
  std::unique_ptr<T>& entry = cache[n];
  if (!entry) entry = std::make_unique<T>(make(n));
  return *entry;
}

}  // namespace

const MotionArrays& Motion(std::size_t n) { return Cached<MotionArrays>(n, MakeMotion); }
const MotionSequences& MotionAsSequences(std::size_t n) { return Cached<MotionSequences>(n, MakeSequences); }
const SixPoseArrays& SixPose(std::size_t n) { return Cached<SixPoseArrays>(n, MakeSixPose); }

}  // namespace orvanta_bench
