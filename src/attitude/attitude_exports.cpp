// Exports of the attitude propagation: gyroscope integration and the Mahony
// filter, one step or a whole series, written as quaternions or as angles.
#include "attitude/adaptive_gain.h"
#include "attitude/gyro_series.h"
#include "attitude/gyro_step.h"
#include "attitude/mahony_series.h"
#include "attitude/mahony_step.h"
#include "interface/export_stages.h"
#include "interface/sequences.h"
#include "interface/series_blocks.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"
#include "orvanta.h"

using namespace orvanta;

namespace {

// The two output forms of an attitude: w, x, y, z or yaw, pitch, roll (rad).
void WriteAttitude(const Eigen::Quaterniond& q, double* out) { WriteQuaternion(q, out); }
void WriteAttitudeAngles(const Eigen::Quaterniond& q, double* out) {
  WriteVector3(ToVector3(YawPitchRollFromQuaternion(q)), out);
}
using WriteOne = void (*)(const Eigen::Quaterniond&, double*);

// The two output forms of an attitude series: the quaternions as they are,
// or every attitude converted to yaw, pitch, roll (each depends on its own
// attitude only).
enum class SeriesForm { kQuaternions, kAngles };

// Where the attitudes of one block of a series go: Attitude(block, i, q) for
// every sample of the block in order, then Finish(block).
//
// Quaternions are put as they are computed. Angles are converted after the
// block's propagation loop, in a pass of their own over the block's
// attitudes: the conversion calls the runtime's angle functions, and a call
// inside the propagation loop would push the state out of registers at
// every sample.
struct QuaternionOutput {
  using Result = Eigen::Quaterniond;
  template <class Block>
  void Attitude(Block& block, std::size_t i, const Eigen::Quaterniond& q) {
    block.Put(i, q);
  }
  template <class Block>
  void Finish(Block&) {}
};

struct AnglesOutput {
  using Result = Eigen::Vector3d;
  // The attitudes of one block. Sized by the first block, the longest, before
  // any result is put, so that a failed allocation writes nothing.
  std::vector<Eigen::Quaterniond> attitudes;

  template <class Block>
  void Attitude(Block& block, std::size_t i, const Eigen::Quaterniond& q) {
    if (i == 0 && attitudes.size() < block.size()) attitudes.resize(block.size());
    attitudes[i] = q;
  }
  template <class Block>
  void Finish(Block& block) {
    for (std::size_t i = 0; i < block.size(); ++i) block.Put(i, ToVector3(YawPitchRollFromQuaternion(attitudes[i])));
  }
};

int32_t GyroStepExport(const double* quaternion, double gx, double gy, double gz, double dt, double* outQuaternion,
                       GyroStepFunction step) {
  return RunExport(AllNonNull(quaternion, outQuaternion) && IsValidTimeStep(dt), [&] {
    WriteQuaternion(step(ReadQuaternion(quaternion), Eigen::Vector3d(gx, gy, gz), dt), outQuaternion);
    return true;
  });
}

// IntegrateGyroSeriesEuler / IntegrateGyroSeriesRK4 from attitude q, block
// by block (IntegrateGyroSpan); entry i is the attitude after sample i, in the
// form of Output.
template <GyroStepFunction step, class Output>
bool IntegrateRecording(Eigen::Quaterniond q, const double* gyroSamples, std::size_t n, double dt, double* out) {
  using Block = SeriesBlock<typename Output::Result, Eigen::Vector3d>;
  Output output;
  return RunSeries<typename Output::Result, Eigen::Vector3d>({gyroSamples}, n, out, [&](Block& block) {
    IntegrateGyroSpan<step>(q, block, dt, [&](std::size_t i, const Eigen::Quaterniond& attitude) {
      output.Attitude(block, i, attitude);
    });
    output.Finish(block);
  });
}

// The gyro series exports (dt checked here, as the series does): dead
// reckoning from NormalizeOrIdentity of the caller's attitude.
template <GyroStepFunction step>
int32_t GyroSeriesExport(const double* initialQuaternion, const double* gyroSamples, int32_t count, double dt,
                         double* out, SeriesForm form) {
  const bool valid = AllNonNull(initialQuaternion, gyroSamples, out) && IsValidCount(count) && IsValidTimeStep(dt);
  return RunExport(valid, [&] {
    const Eigen::Quaterniond start = NormalizeOrIdentity(ReadQuaternion(initialQuaternion));
    const std::size_t n = SampleCount(count);
    if (form == SeriesForm::kQuaternions) {
      return IntegrateRecording<step, QuaternionOutput>(start, gyroSamples, n, dt, out);
    }
    return IntegrateRecording<step, AnglesOutput>(start, gyroSamples, n, dt, out);
  });
}

// The six adaptive-window arguments, in the order every adaptive export takes
// them.
struct AdaptiveWindow {
  double kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow;
};

MahonyParameters FixedGainParameters(double kp, double ki, double gravity) {
  MahonyParameters params;
  params.kp = kp;
  params.ki = ki;
  params.gravity = gravity;
  params.adaptive = false;
  return params;
}

// kp keeps its default and is not read by the adaptive law.
MahonyParameters AdaptiveParameters(const AdaptiveWindow& window, double ki, double gravity) {
  MahonyParameters params;
  params.adaptive = true;
  params.kpMax = window.kpMax;
  params.kpMin = window.kpMin;
  params.innerHigh = window.innerHigh;
  params.outerHigh = window.outerHigh;
  params.innerLow = window.innerLow;
  params.outerLow = window.outerLow;
  params.ki = ki;
  params.gravity = gravity;
  return params;
}

// One Mahony step from a zero integral error; the integral error is
// discarded, only the attitude is written.
int32_t MahonyStepExport(const double* quaternion, const Eigen::Vector3d& omega, const Eigen::Vector3d& a, double dt,
                         const MahonyParameters& params, double* out, WriteOne write) {
  return RunExport(AllNonNull(quaternion, out) && IsValidTimeStep(dt), [&] {
    MahonyState state;
    state.attitude = NormalizeOrIdentity(ReadQuaternion(quaternion));
    state.integralError = Eigen::Vector3d::Zero();
    write(MahonyStep(state, omega, a, dt, params).attitude, out);
    return true;
  });
}

// RunMahonySeries from `state`, already its start, block by block
// (RunMahonySpan); entry i is the attitude after pair i, in the form of
// Output. Not inlined, so that each of these loops is compiled on its own.
template <bool adaptive, bool integrates, class Output>
[[gnu::noinline]] bool FilterRecording(MahonyState state, const double* gyroSamples, const double* accSamples,
                                       std::size_t n, double dt, const MahonyParameters& params, double* out) {
  using Block = SeriesBlock<typename Output::Result, Eigen::Vector3d, Eigen::Vector3d>;
  const MahonyParameters law = params;  // a local copy: the stores of the results cannot change it
  Output output;
  return RunSeries<typename Output::Result, Eigen::Vector3d, Eigen::Vector3d>(
      {gyroSamples, accSamples}, n, out, [&](Block& block) {
        RunMahonySpan<adaptive, integrates>(state, block, dt, law, [&](std::size_t i, const MahonyStateValues& s) {
          output.Attitude(block, i, QuaternionOf(s.attitude));
        });
        output.Finish(block);
      });
}

// FilterRecording of one law, writing the output form `form`. Reached from
// WithMahonyLaw through this function: calling FilterRecording straight from
// its generic lambda made GCC 12 schedule the filter loop differently and the
// series some 10 % slower.
template <bool adaptive, bool integrates>
bool FilterRecordingAs(SeriesForm form, const MahonyState& start, const double* gyroSamples,
                       const double* accSamples, std::size_t n, double dt, const MahonyParameters& params,
                       double* out) {
  if (form == SeriesForm::kQuaternions) {
    return FilterRecording<adaptive, integrates, QuaternionOutput>(start, gyroSamples, accSamples, n, dt, params,
                                                                   out);
  }
  return FilterRecording<adaptive, integrates, AnglesOutput>(start, gyroSamples, accSamples, n, dt, params, out);
}

// Filters a whole recording from the start state of the series exports: the
// caller's attitude normalised and a zero integral error, normalised once
// more by the run (MahonySeriesStart). The gain law and the integral test
// are chosen once for the run.
int32_t MahonySeriesExport(const double* initialQuaternion, const double* gyroSamples, const double* accSamples,
                           int32_t count, double dt, const MahonyParameters& params, double* out, SeriesForm form) {
  const bool valid =
      AllNonNull(initialQuaternion, gyroSamples, accSamples, out) && IsValidTimeStep(dt) && IsValidCount(count);
  return RunExport(valid, [&] {
    const MahonyState start =
        MahonySeriesStart({NormalizeOrIdentity(ReadQuaternion(initialQuaternion)), Eigen::Vector3d::Zero()});
    const std::size_t n = SampleCount(count);
    return WithMahonyLaw(params, [&](auto adaptive, auto integrates) {
      constexpr bool kAdaptive = decltype(adaptive)::value;
      constexpr bool kIntegrates = decltype(integrates)::value;
      return FilterRecordingAs<kAdaptive, kIntegrates>(form, start, gyroSamples, accSamples, n, dt, params, out);
    });
  });
}

}  // namespace

// ---- Gyroscope integration ----

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByGyro(const double* quaternion, double gx, double gy, double gz,
                                                        double dt, double* outQuaternion) {
  return GyroStepExport(quaternion, gx, gy, gz, dt, outQuaternion, IntegrateGyroEuler);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByGyroRK4(const double* quaternion, double gx, double gy,
                                                           double gz, double dt, double* outQuaternion) {
  return GyroStepExport(quaternion, gx, gy, gz, dt, outQuaternion, IntegrateGyroRK4);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByGyro(const double* initialQuaternion,
                                                              const double* gyroSamples, int32_t count, double dt,
                                                              double* outQuaternions) {
  return GyroSeriesExport<IntegrateGyroEuler>(initialQuaternion, gyroSamples, count, dt, outQuaternions,
                                              SeriesForm::kQuaternions);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByGyroRK4(const double* initialQuaternion,
                                                                 const double* gyroSamples, int32_t count,
                                                                 double dt, double* outQuaternions) {
  return GyroSeriesExport<IntegrateGyroRK4>(initialQuaternion, gyroSamples, count, dt, outQuaternions,
                                            SeriesForm::kQuaternions);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByGyro(const double* initialQuaternion,
                                                                const double* gyroSamples, int32_t count,
                                                                double dt, double* outYawPitchRolls) {
  return GyroSeriesExport<IntegrateGyroEuler>(initialQuaternion, gyroSamples, count, dt, outYawPitchRolls,
                                              SeriesForm::kAngles);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByGyroRK4(const double* initialQuaternion,
                                                                   const double* gyroSamples, int32_t count,
                                                                   double dt, double* outYawPitchRolls) {
  return GyroSeriesExport<IntegrateGyroRK4>(initialQuaternion, gyroSamples, count, dt, outYawPitchRolls,
                                            SeriesForm::kAngles);
}

// ---- Mahony filter ----

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByMahony(const double* quaternion, double gx, double gy, double gz,
                                                          double ax, double ay, double az, double dt, double kp,
                                                          double gravity, double* outQuaternion) {
  return MahonyStepExport(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az), dt,
                          FixedGainParameters(kp, 0.0, gravity), outQuaternion, WriteAttitude);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahony(const double* quaternion, double gx, double gy,
                                                            double gz, double ax, double ay, double az, double dt,
                                                            double kp, double gravity, double* outYawPitchRoll) {
  return MahonyStepExport(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az), dt,
                          FixedGainParameters(kp, 0.0, gravity), outYawPitchRoll, WriteAttitudeAngles);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outQuaternion) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonyStepExport(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az), dt,
                          AdaptiveParameters(window, ki, gravity), outQuaternion, WriteAttitude);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRoll) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonyStepExport(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az), dt,
                          AdaptiveParameters(window, ki, gravity), outYawPitchRoll, WriteAttitudeAngles);
}

ORVANTA_API int32_t ORVANTA_CALL ComputeAdaptiveKp(double accNorm, double kpMax, double kpMin, double innerHigh,
                                                   double outerHigh, double innerLow, double outerLow,
                                                   double gravity, double* outKp) {
  return RunExport(AllNonNull(outKp), [&] {
    const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
    // ki is not read by the gain law; it keeps its default.
    const MahonyParameters params = AdaptiveParameters(window, MahonyParameters{}.ki, gravity);
    *outKp = ComputeProportionalGain(accNorm, params);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByMahony(const double* initialQuaternion,
                                                                const double* gyroSamples, const double* accSamples,
                                                                int32_t count, double dt, double kp, double ki,
                                                                double gravity, double* outQuaternions) {
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt, FixedGainParameters(kp, ki, gravity),
                            outQuaternions, SeriesForm::kQuaternions);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByMahony(const double* initialQuaternion,
                                                                  const double* gyroSamples,
                                                                  const double* accSamples, int32_t count, double dt,
                                                                  double kp, double ki, double gravity,
                                                                  double* outYawPitchRolls) {
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt, FixedGainParameters(kp, ki, gravity),
                            outYawPitchRolls, SeriesForm::kAngles);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByMahonyAdaptive(
    const double* initialQuaternion, const double* gyroSamples, const double* accSamples, int32_t count, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outQuaternions) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt,
                            AdaptiveParameters(window, ki, gravity), outQuaternions, SeriesForm::kQuaternions);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByMahonyAdaptive(
    const double* initialQuaternion, const double* gyroSamples, const double* accSamples, int32_t count, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRolls) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt,
                            AdaptiveParameters(window, ki, gravity), outYawPitchRolls, SeriesForm::kAngles);
}
