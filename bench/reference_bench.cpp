// Reference loops to read the export benchmarks against.
//
// Floor/ loops measure this machine: one dependent square root and divide per
// sample (the latency of one normalisation) and a plain pass that sums the
// doubles of an n-sample array (the memory floor). Runtime/ loops run the two
// yaw/pitch/roll conversions on the C runtime's elementary functions. Op/ loops call the
// library's internal per-sample operation of each series directly, on inputs
// already held as internal sequences and into a result array that exists
// before the clock runs: what a series export costs without its argument
// checks, copies and write-back.
#include <algorithm>
#include <cmath>

#include "attitude/gyro_step.h"
#include "attitude/mahony_step.h"
#include "bench_common.h"
#include "interface/sequences.h"
#include "orientation/frames.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"
#include "orientation/yaw_pitch_roll.h"

namespace orvanta_bench {
namespace {

using orvanta::MahonyParameters;
using orvanta::MahonyState;

// v as a value known only at run time, as an export receives its arguments:
// constants that the compiler could fold would make a reference loop
// cheaper than the work of the export it is compared with.
double RunTime(double v) {
  volatile double source = v;
  return source;
}

// x = sqrt(x) / 0.9 converges to 1 / 0.81: every step works on ordinary
// normal numbers, as a normalisation does.
void SqrtDivide(benchmark::State& state) {
  const std::size_t n = SamplesOf(state);
  // (Not DoNotOptimize(divisor): on a non-const variable it may leave the
  // value undefined.)
  const double divisor = RunTime(0.9);
  for (auto _ : state) {
    double x = 2.0;
    for (std::size_t i = 0; i < n; ++i) x = std::sqrt(x) / divisor;
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// The 3 n doubles of a triplet series, added left to right.
void SumDoubles(benchmark::State& state) {
  const std::size_t n = SamplesOf(state);
  const std::vector<double>& values = Motion(n).acc;
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : values) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// A textbook Mahony PI filter in double precision over the caller arrays of
// the series export, with one normalisation per sample: the estimated
// vertical read straight off the attitude, the accelerometer reading
// normalised off the dependency chain, the proportional and integral feedback,
// a first-order step and one division by its norm. No fallback beyond a zero
// reading, no renormalisation of its own output: the floor of the filter's
// arithmetic on this machine.
void MahonyOneNormalisation(benchmark::State& state) {
  const std::size_t n = SamplesOf(state);
  const MotionArrays& in = Motion(n);
  std::vector<double> out(4 * n, 0.0);
  const double kp = RunTime(kKp), ki = RunTime(kKi), dt = RunTime(kMotionPeriod);
  for (auto _ : state) {
    double w = in.start[0], x = in.start[1], y = in.start[2], z = in.start[3];
    double ix = 0.0, iy = 0.0, iz = 0.0;
    const double* g = in.gyro.data();
    const double* a = in.acc.data();
    double* o = out.data();
    for (std::size_t i = 0; i < n; ++i, g += 3, a += 3, o += 4) {
      double gx = g[0], gy = g[1], gz = g[2];
      const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      if (norm > 0.0) {
        const double ax = a[0] / norm, ay = a[1] / norm, az = a[2] / norm;
        const double vx = 2.0 * (x * z - w * y), vy = 2.0 * (y * z + w * x), vz = w * w - x * x - y * y + z * z;
        const double ex = ay * vz - az * vy, ey = az * vx - ax * vz, ez = ax * vy - ay * vx;
        ix += ki * dt * ex;
        iy += ki * dt * ey;
        iz += ki * dt * ez;
        gx += kp * ex + ix;
        gy += kp * ey + iy;
        gz += kp * ez + iz;
      }
      const double hx = 0.5 * dt * gx, hy = 0.5 * dt * gy, hz = 0.5 * dt * gz;
      const double pw = w - x * hx - y * hy - z * hz, px = x + w * hx + y * hz - z * hy;
      const double py = y + w * hy - x * hz + z * hx, pz = z + w * hz + x * hy - y * hx;
      const double length = std::sqrt(pw * pw + px * px + py * py + pz * pz);
      w = pw / length;
      x = px / length;
      y = py / length;
      z = pz / length;
      o[0] = w;
      o[1] = x;
      o[2] = y;
      o[3] = z;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// The first-order gyro step in a plain loop over the caller arrays: the
// library's IntegrateGyroEuler, each attitude stored where the series export
// writes it.
void GyroEulerLoop(benchmark::State& state) {
  const std::size_t n = SamplesOf(state);
  const MotionArrays& in = Motion(n);
  std::vector<double> out(4 * n, 0.0);
  const double dt = RunTime(kMotionPeriod);
  for (auto _ : state) {
    Eigen::Quaterniond q = orvanta::NormalizeOrIdentity(orvanta::ReadQuaternion(in.start));
    for (std::size_t i = 0; i < n; ++i) {
      q = orvanta::IntegrateGyroEuler(q, orvanta::ReadVector3(in.gyro.data() + 3 * i), dt);
      orvanta::WriteQuaternion(q, out.data() + 4 * i);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// Runs loop(in, results) per iteration; results holds n entries.
template <class Result, class Loop>
void Op(const std::string& name, Loop loop, const std::string& group = "Op/") {
  RegisterPerSample(group + name, [loop](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const MotionSequences& in = MotionAsSequences(n);
    std::vector<Result> results(n);
    for (auto _ : state) {
      loop(in, results);
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  });
}

// Entry i = op(input[i]), as the per-sample orientation series compute it.
template <class Result, class Input, class PerSample>
void Map(const std::string& name, const std::vector<Input> MotionSequences::*input, PerSample op,
         const std::string& group = "Op/") {
  Op<Result>(
      name,
      [input, op](const MotionSequences& in, std::vector<Result>& results) {
        const std::vector<Input>& samples = in.*input;
        for (std::size_t i = 0; i < samples.size(); ++i) results[i] = op(in, samples[i]);
      },
      group);
}

// The two conversions as the library computed them with the C runtime's sin,
// cos, asin and atan2, one sample after the other: the yardstick of the
// vectorised conversion series (Runtime/ group).
Eigen::Quaterniond RuntimeRotation(double angle, double axisX, double axisY, double axisZ) {
  const double half = angle * 0.5;
  const double s = std::sin(half);
  return Eigen::Quaterniond(std::cos(half), s * axisX, s * axisY, s * axisZ);
}

Eigen::Quaterniond RuntimeQuaternionFromYawPitchRoll(double yaw, double pitch, double roll) {
  if (!std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(roll)) return orvanta::IdentityQuaternionValue();
  const Eigen::Quaterniond q = orvanta::Multiply(
      orvanta::Multiply(RuntimeRotation(yaw, 0.0, 0.0, 1.0), RuntimeRotation(-pitch, 0.0, 1.0, 0.0)),
      RuntimeRotation(roll, 1.0, 0.0, 0.0));
  return orvanta::NormalizeOrIdentity(q);
}

// Below this |cos(pitch)| the body x axis counts as vertical.
constexpr double kBodyXVerticalCosine = 1e-12;

Eigen::Vector3d RuntimeYawPitchRoll(const Eigen::Quaterniond& q) {
  const Eigen::Quaterniond u = orvanta::NormalizeOrIdentity(q);
  const double w = u.w(), x = u.x(), y = u.y(), z = u.z();
  const double s = std::clamp(2.0 * x * z - 2.0 * w * y, -1.0, 1.0);
  const double pitch = std::asin(s);
  if (std::fabs(std::cos(pitch)) > kBodyXVerticalCosine) {
    return {std::atan2(2.0 * x * y + 2.0 * w * z, 1.0 - (2.0 * z * z + 2.0 * y * y)), pitch,
            std::atan2(2.0 * y * z + 2.0 * w * x, 1.0 - (2.0 * y * y + 2.0 * x * x))};
  }
  return {std::atan2(2.0 * w * z - 2.0 * x * y, 1.0 - (2.0 * z * z + 2.0 * x * x)), pitch, 0.0};
}

Eigen::Vector3d Angles(const Eigen::Quaterniond& q) {
  return orvanta::ToVector3(orvanta::YawPitchRollFromQuaternion(q));
}

// Dead reckoning: entry i = form(q_i), q_i = step(q_{i-1}, gyro[i]).
template <class Result, class Step, class Form>
void Integrate(const std::string& name, Step step, Form form) {
  Op<Result>(name, [step, form](const MotionSequences& in, std::vector<Result>& results) {
    const double dt = RunTime(kMotionPeriod);
    Eigen::Quaterniond q = orvanta::NormalizeOrIdentity(in.start);
    for (std::size_t i = 0; i < in.gyro.size(); ++i) {
      q = step(q, in.gyro[i], dt);
      results[i] = form(q);
    }
  });
}

MahonyParameters FilterParameters(bool adaptive) {
  MahonyParameters params;
  params.kp = RunTime(kKp);
  params.ki = RunTime(kKi);
  params.gravity = RunTime(kGravity);
  params.adaptive = adaptive;
  params.kpMax = RunTime(kKp);
  params.kpMin = RunTime(kKpMin);
  params.innerHigh = RunTime(kInnerHigh);
  params.outerHigh = RunTime(kOuterHigh);
  params.innerLow = RunTime(kInnerLow);
  params.outerLow = RunTime(kOuterLow);
  return params;
}

// The Mahony filter: entry i = form(attitude after pair i).
template <class Result, class Form>
void Filter(const std::string& name, bool adaptive, Form form) {
  Op<Result>(name, [adaptive, form](const MotionSequences& in, std::vector<Result>& results) {
    const MahonyParameters params = FilterParameters(adaptive);
    const double dt = RunTime(kMotionPeriod);
    MahonyState state;
    state.attitude = orvanta::NormalizeOrIdentity(in.start);
    state.integralError = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < in.gyro.size(); ++i) {
      state = orvanta::MahonyStep(state, in.gyro[i], in.acc[i], dt, params);
      results[i] = form(state.attitude);
    }
  });
}

const bool registered = [] {
  RegisterPerSample("Floor/SqrtDivide", SqrtDivide);
  RegisterPerSample("Floor/SumDoubles", SumDoubles);
  RegisterPerSample("Floor/MahonyOneNormalisation", MahonyOneNormalisation);
  RegisterPerSample("Floor/GyroEulerLoop", GyroEulerLoop);

  using Q = Eigen::Quaterniond;
  using V = Eigen::Vector3d;
  const auto asIs = [](const Q& q) { return q; };
  Map<Q>("QuaternionFromYawPitchRoll", &MotionSequences::yawPitchRolls,
         [](const MotionSequences&, const V& a) { return orvanta::QuaternionFromYawPitchRoll(a.x(), a.y(), a.z()); });
  Map<Q>(
      "QuaternionFromYawPitchRoll", &MotionSequences::yawPitchRolls,
      [](const MotionSequences&, const V& a) { return RuntimeQuaternionFromYawPitchRoll(a.x(), a.y(), a.z()); },
      "Runtime/");
  Map<V>(
      "YawPitchRollFromQuaternion", &MotionSequences::attitudes,
      [](const MotionSequences&, const Q& q) { return RuntimeYawPitchRoll(q); }, "Runtime/");
  Map<V>("RotateVector3", &MotionSequences::attitudes,
         [](const MotionSequences& in, const Q& q) { return orvanta::RotateVector3(q, in.vector); });
  Map<V>("YawPitchRollFromQuaternion", &MotionSequences::attitudes,
         [](const MotionSequences&, const Q& q) { return Angles(q); });
  Map<Q>("BodyRelativeQuaternion", &MotionSequences::attitudes,
         [](const MotionSequences& in, const Q& q) { return orvanta::BodyRelativeQuaternion(q, in.reference); });
  Map<V>(
      "BodyRelativeQuaternion+YawPitchRollFromQuaternion", &MotionSequences::attitudes,
      [](const MotionSequences& in, const Q& q) { return Angles(orvanta::BodyRelativeQuaternion(q, in.reference)); });
  Map<Q>("WorldRelativeQuaternion", &MotionSequences::attitudes,
         [](const MotionSequences& in, const Q& q) { return orvanta::WorldRelativeQuaternion(q, in.reference); });
  Map<V>(
      "WorldRelativeQuaternion+YawPitchRollFromQuaternion", &MotionSequences::attitudes,
      [](const MotionSequences& in, const Q& q) { return Angles(orvanta::WorldRelativeQuaternion(q, in.reference)); });

  Integrate<Q>("IntegrateGyroEuler", orvanta::IntegrateGyroEuler, asIs);
  Integrate<Q>("IntegrateGyroRK4", orvanta::IntegrateGyroRK4, asIs);
  Integrate<V>("IntegrateGyroEuler+YawPitchRollFromQuaternion", orvanta::IntegrateGyroEuler, Angles);
  Integrate<V>("IntegrateGyroRK4+YawPitchRollFromQuaternion", orvanta::IntegrateGyroRK4, Angles);

  Filter<Q>("MahonyStep", false, asIs);
  Filter<V>("MahonyStep+YawPitchRollFromQuaternion", false, Angles);
  Filter<Q>("MahonyStep(adaptive)", true, asIs);
  Filter<V>("MahonyStep(adaptive)+YawPitchRollFromQuaternion", true, Angles);
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
