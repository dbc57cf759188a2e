// Exports of the attitude propagation: gyroscope integration and the Mahony
// filter, one step or a whole series, written as quaternions or as angles.
#include "attitude/adaptive_gain.h"
#include "attitude/attitude_series_driver.h"
#include "attitude/gyro_step.h"
#include "attitude/mahony_series.h"
#include "attitude/mahony_step.h"
#include "attitude/renormalization.h"
#include "interface/export_stages.h"
#include "interface/sequences.h"
#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"
#include "orvanta.h"

using namespace orvanta;

namespace {

// The two output forms of one attitude: w, x, y, z or yaw, pitch, roll (rad).
void WriteAttitude(const QuaternionValues& q, double* out) {
  // The scalar part goes first, whereas Eigen's own coeffs() order ends with w, so the four
  // elements are copied by name. The array length cannot be checked here: out must have room for
  // four doubles.
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}
// Shares its signature with WriteAttitude so that either can be the `write` argument of
// MahonyStepExport. The conversion to angles happens at output, after the step has been worked out
// in quaternions.
void WriteAttitudeAngles(const QuaternionValues& q, double* out) {
  WriteVector3(ToVector3(YawPitchRollFromQuaternion(QuaternionOf(q))), out);
}

// Shared body of the two single-step gyroscope exports; the integrator arrives as a run-time
// function pointer, unlike in GyroSeriesExport, where it is a template argument. This body makes
// no NormalizeOrIdentity call of its own, while the series does so on its start attitude.
int32_t GyroStepExport(const double* quaternion, double gx, double gy, double gz, double dt, double* outQuaternion,
                       GyroStepFunction step) {
  return RunExport(AllNonNull(quaternion, outQuaternion) && IsValidTimeStep(dt), [&] {
    WriteQuaternion(step(ReadQuaternion(quaternion), Eigen::Vector3d(gx, gy, gz), dt), outQuaternion);
    return true;
  });
}

// Dead reckoning from NormalizeOrIdentity of the caller's attitude.
template <GyroStepFunction step>
int32_t GyroSeriesExport(const double* initialQuaternion, const double* gyroSamples, int32_t count, double dt,
                         double* out, SeriesForm form) {
  // Pointers, count and dt are judged before the body is handed over, and the signed count is
  // turned into a size inside that body. The lengths of the arrays cannot be tested, so count has
  // to match what the caller really allocated.
  const bool valid = AllNonNull(initialQuaternion, gyroSamples, out) && IsValidCount(count) && IsValidTimeStep(dt);
  return RunExport(valid, [&] {
    const Eigen::Quaterniond start = NormalizeOrIdentity(ReadQuaternion(initialQuaternion));
    // With `step` as a template argument, each integrator gets its own instantiation of the
    // recording loop, while the output form stays a run-time value. The run's own result becomes
    // the result of the body, where the single-step exports return a plain true.
    return IntegrateGyroRecording<step>(start, gyroSamples, SizeOfCount(count), dt, out, form);
  });
}

// The six adaptive-window arguments, in the order every adaptive export takes
// them.
struct AdaptiveWindow {
  // Filled by position from six doubles, so two swapped values would still compile. The high pair
  // comes before the low pair, and within each pair inner comes before outer. The thresholds are
  // accelerometer norms in m/s^2, not fractions of gravity: with gravity 9.80665, an inner high
  // fraction of 1.05 has to be passed as 10.2969825.
  double kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow;
};

// The window fields and kpMax / kpMin keep their defaults here; with adaptive false,
// ComputeProportionalGain returns kp whatever the accelerometer norm is.
MahonyParameters FixedGainParameters(double kp, double ki, double gravity) {
  MahonyParameters params;
  params.kp = kp;
  params.ki = ki;
  params.gravity = gravity;
  // MahonyStepExport takes its gain law from its template argument rather than from this flag, so
  // its callers must pair <false, ...> with these parameters and <true, ...> with
  // AdaptiveParameters. A mismatch would run the step on gains left at their defaults.
  params.adaptive = false;
  return params;
}

// kp keeps its default and is not read by the adaptive law.
MahonyParameters AdaptiveParameters(const AdaptiveWindow& window, double ki, double gravity) {
  MahonyParameters params;
  params.adaptive = true;
  params.kpMax = window.kpMax;
  params.kpMin = window.kpMin;
  // Assigned by name, so the order of the fields in AdaptiveWindow does not matter from here on.
  // The values go in unscaled and unchecked; a NaN threshold that leaves no band holding the norm
  // ends in kpMin.
  params.innerHigh = window.innerHigh;
  params.outerHigh = window.outerHigh;
  params.innerLow = window.innerLow;
  params.outerLow = window.outerLow;
  params.ki = ki;
  // The gain law uses gravity as a gate and does not scale the window by it: a value that is not
  // finite or not positive gives kpMin for every norm. Changing gravity alone therefore leaves the
  // thresholds where they were, and the caller has to move them along with it.
  params.gravity = gravity;
  return params;
}

// One Mahony step from the caller's attitude normalised and a zero integral
// error; only the attitude is written, in the form of `write`. The gain law
// is fixed per export and the integral test made once, so that the step is
// the series' own loop body, with the state in registers.
template <bool adaptive, void (*write)(const QuaternionValues&, double*)>
int32_t MahonyStepExport(const double* quaternion, const Eigen::Vector3d& omega, const Eigen::Vector3d& a, double dt,
                         const MahonyParameters& params, double* out) {
  return RunExport(AllNonNull(quaternion, out) && IsValidTimeStep(dt), [&] {
    const MahonyStateValues start{
        RenormalizeOrIdentity({quaternion[0], quaternion[1], quaternion[2], quaternion[3]}), 0.0, 0.0, 0.0};
    // Both branches run the same step and differ in whether the integral term is compiled in. The
    // integral error held in `next` is dropped afterwards, so a nonzero ki acts within this one
    // step and does not build up over consecutive calls.
    const MahonyStateValues next = IntegratesError(params.ki)
                                       ? MahonyStepValues<adaptive, true>(start, omega, a, dt, params)
                                       : MahonyStepValues<adaptive, false>(start, omega, a, dt, params);
    // The four input elements were copied into `start` before the step, so `out` may be the same
    // array as `quaternion` when the attitude is updated in place.
    write(next.attitude, out);
    return true;
  });
}

// The start state of the series exports: the caller's attitude normalised
// and a zero integral error; the run normalises the attitude once more before
// its first step.
int32_t MahonySeriesExport(const double* initialQuaternion, const double* gyroSamples, const double* accSamples,
                           int32_t count, double dt, const MahonyParameters& params, double* out, SeriesForm form) {
  // Gyroscope and accelerometer arrays share one count and one dt: entry i of both must belong to
  // the same sample, and the samples must be evenly spaced.
  const bool valid =
      AllNonNull(initialQuaternion, gyroSamples, accSamples, out) && IsValidTimeStep(dt) && IsValidCount(count);
  return RunExport(valid, [&] {
    // The second normalisation is not a plain repeat in floating point: the first one rounds, so
    // another pass can still change the last bits. Removing either can alter the low-order digits
    // of the whole series.
    const MahonyState start{NormalizeOrIdentity(NormalizeOrIdentity(ReadQuaternion(initialQuaternion))),
                            Eigen::Vector3d::Zero()};
    return FilterRecording(start, gyroSamples, accSamples, SizeOfCount(count), dt, params, out, form);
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
  // Takes the same path as UpdateQuaternionByGyro and differs in the integrator alone; both are
  // given a single rate for the whole of dt.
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

// The start attitude is a quaternion even though the output is angles, so the last row of one run
// cannot be passed directly as the start of the next.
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
  // This export has no ki argument, so ki is set to 0.0 and the correction is purely proportional.
  return MahonyStepExport<false, WriteAttitude>(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az),
                                                dt, FixedGainParameters(kp, 0.0, gravity), outQuaternion);
}

// Returns the angles but not the new quaternion. A caller that chains steps needs
// UpdateQuaternionByMahony to carry the attitude forward.
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahony(const double* quaternion, double gx, double gy,
                                                            double gz, double ax, double ay, double az, double dt,
                                                            double kp, double gravity, double* outYawPitchRoll) {
  return MahonyStepExport<false, WriteAttitudeAngles>(quaternion, Eigen::Vector3d(gx, gy, gz),
                                                      Eigen::Vector3d(ax, ay, az), dt,
                                                      FixedGainParameters(kp, 0.0, gravity), outYawPitchRoll);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outQuaternion) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  // `true` selects the adaptive law at compile time, which reads the window and never kp; hence
  // the parameters must come from AdaptiveParameters.
  return MahonyStepExport<true, WriteAttitude>(quaternion, Eigen::Vector3d(gx, gy, gz), Eigen::Vector3d(ax, ay, az),
                                               dt, AdaptiveParameters(window, ki, gravity), outQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRoll) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonyStepExport<true, WriteAttitudeAngles>(quaternion, Eigen::Vector3d(gx, gy, gz),
                                                     Eigen::Vector3d(ax, ay, az), dt,
                                                     AdaptiveParameters(window, ki, gravity), outYawPitchRoll);
}

// Exposes the gain law on its own, without a filter step. For example, with kpMax 2, kpMin 1,
// innerHigh 10 and outerHigh 14, a norm of 12 gives t = (12 - 10) / 4 = 0.5; the rescaled logistic
// is 0.5 there, so the gain is 2 - 0.5 x 1 = 1.5.
ORVANTA_API int32_t ORVANTA_CALL ComputeAdaptiveKp(double accNorm, double kpMax, double kpMin, double innerHigh,
                                                   double outerHigh, double innerLow, double outerLow,
                                                   double gravity, double* outKp) {
  // The output pointer is the sole precondition. A norm that is NaN or infinite is not rejected
  // but answered with kpMin, so the status does not tell a fallback gain from a computed one.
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
  // Unlike the fixed-gain step exports, the series takes ki from the caller, since one run spans
  // many samples over which an integral error can act.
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
  // The braces follow the field order of AdaptiveWindow, which is also the order of this export's
  // arguments; reordering one without the other would silently exchange thresholds.
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt,
                            AdaptiveParameters(window, ki, gravity), outQuaternions, SeriesForm::kQuaternions);
}

ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByMahonyAdaptive(
    const double* initialQuaternion, const double* gyroSamples, const double* accSamples, int32_t count, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRolls) {
  const AdaptiveWindow window{kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow};
  // Differs from the quaternion series in the form argument alone, so start state, validation and
  // gain law are shared with it.
  return MahonySeriesExport(initialQuaternion, gyroSamples, accSamples, count, dt,
                            AdaptiveParameters(window, ki, gravity), outYawPitchRolls, SeriesForm::kAngles);
}
