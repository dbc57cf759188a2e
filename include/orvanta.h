/*
 * orvanta.h - the C interface of the Orvanta IMU library.
 *
 * Conventions shared by every export:
 *  - Every export returns int32_t 1 on success and 0 on failure; no other value
 *    occurs. After 0 every output array is exactly as it was before the call.
 *    A result of 1 means every output was written.
 *  - Arrays belong to the caller. The library reads exactly count x stride
 *    doubles from an input array and writes exactly count x stride doubles to
 *    an output array; it keeps no pointer after the call returns.
 *  - count counts samples (rows), never doubles, and must be at least 1.
 *    Null pointers fail.
 *  - Quaternions are four doubles w, x, y, z (scalar first). A unit
 *    quaternion q carries body coordinates into world coordinates,
 *    v_world = q (x) (0, v_body) (x) q*, with the world z axis up.
 *  - Vector3 is x, y, z; series of them are interleaved x0, y0, z0, x1, ...
 *  - Yaw/pitch/roll triplets are radians: yaw about +z, then pitch about -y,
 *    then roll about +x (R = Rz(yaw) Ry(-pitch) Rx(roll)). Reported yaw and
 *    roll lie in [-pi, pi], pitch in [-pi/2, pi/2].
 *  - Units are SI: m/s^2, rad/s, seconds, radians.
 *  - An output may be the same array as an input (or overlap it): all input is
 *    read before any output is written.
 *  - Degenerate numbers (NaN, infinities, near-zero quaternions) are not
 *    failures in the orientation math: they map to fixed results (the identity
 *    quaternion, the zero vector, zero angles) and the export returns 1.
 *  - No export keeps state, allocates for a single sample, prints, or throws.
 *    Any export may run on several threads at once as long as concurrent
 *    calls do not share an output array.
 */
#ifndef ORVANTA_H
#define ORVANTA_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ORVANTA_BUILDING_LIBRARY)
#    define ORVANTA_API __declspec(dllexport)
#  else
#    define ORVANTA_API __declspec(dllimport)
#  endif
#  define ORVANTA_CALL __stdcall
#else
#  define ORVANTA_API __attribute__((visibility("default")))
#  define ORVANTA_CALL
#endif

/* ---- Shared default values --------------------------------------------- */
/* The library, the demo, the VBA module and the Python package take their
 * defaults from orvanta_defaults.h (a test checks the bindings against them). */
#include "orvanta_defaults.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Finiteness tests ------------------------------------------------- */
/* A double is finite when its IEEE 754 exponent field is not all ones:
 * zeros and subnormals are finite, infinities and NaNs are not. */

/* Writes 1 to *outIsFinite when all four doubles of quaternion are finite,
 * else 0. The order of the values does not matter. */
ORVANTA_API int32_t ORVANTA_CALL IsFiniteQuaternion(const double* quaternion, int32_t* outIsFinite);

/* Writes 1 to *outIsFinite when all three doubles of vector are finite, else 0. */
ORVANTA_API int32_t ORVANTA_CALL IsFiniteVector3(const double* vector, int32_t* outIsFinite);

/* ---- Quaternion core --------------------------------------------------- */

/* Writes the identity 1, 0, 0, 0 to outQuaternion[4]. */
ORVANTA_API int32_t ORVANTA_CALL IdentityQuaternion(double* outQuaternion);

/* Writes quaternion[4] divided by its norm. A quaternion holding a NaN or an
 * infinity, or one whose norm is below 1e-12, gives the identity. The sign is
 * kept (no w >= 0 canonicalisation). */
ORVANTA_API int32_t ORVANTA_CALL NormalizeQuaternion(const double* quaternion, double* outQuaternion);

/* Writes w, -x, -y, -z of quaternion[4]. Non-finite values pass through. */
ORVANTA_API int32_t ORVANTA_CALL ConjugateQuaternion(const double* quaternion, double* outQuaternion);

/* Writes the rotation by angle (rad, right-handed) about the axis
 * (axisX, axisY, axisZ) of any length to outQuaternion[4]. A non-finite
 * argument or an axis shorter than 1e-12 gives the identity. */
ORVANTA_API int32_t ORVANTA_CALL GetQuaternionFromAxisAngle(double axisX, double axisY, double axisZ,
                                                            double angle, double* outQuaternion);

/* ---- Yaw, pitch, roll and vector rotation ------------------------------ */

/* Writes the attitude of yaw, pitch, roll (rad) to outQuaternion[4]; a
 * non-finite angle gives the identity. */
ORVANTA_API int32_t ORVANTA_CALL GetQuaternionFromYawPitchRoll(double yaw, double pitch, double roll,
                                                               double* outQuaternion);

/* yawPitchRollSeries[3 x count] (yaw, pitch, roll per sample, rad) to
 * outQuaternionSeries[4 x count] (w, x, y, z per sample). */
ORVANTA_API int32_t ORVANTA_CALL GetQuaternionSeriesFromYawPitchRollSeries(const double* yawPitchRollSeries,
                                                                           int32_t count,
                                                                           double* outQuaternionSeries);

/* Writes vector[3] rotated by quaternion[4] (normalised first) to
 * outVector[3]. Any non-finite input gives 0, 0, 0; a quaternion shorter than
 * 1e-12 leaves the vector unchanged. */
ORVANTA_API int32_t ORVANTA_CALL QuaternionRotateVector3(const double* quaternion, const double* vector,
                                                         double* outVector);

/* The one vector[3] rotated by each quaternion of quaternionSeries[4 x count],
 * written to outVectorSeries[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL QuaternionSeriesRotateVector3(const double* quaternionSeries, int32_t count,
                                                               const double* vector, double* outVectorSeries);

/* Writes the world up axis seen in body coordinates (unit length, not scaled
 * by gravity) to outGravity[3]: what a still accelerometer reads, divided by
 * its norm. A non-finite quaternion gives 0, 0, 0. */
ORVANTA_API int32_t ORVANTA_CALL GetGravityBody(const double* quaternion, double* outGravity);

/* Writes yaw, pitch, roll (rad) of quaternion[4] to outYawPitchRoll[3]. A
 * non-finite or near-zero quaternion gives 0, 0, 0. At pitch = +-pi/2 the
 * roll is reported as 0 and the whole turn about the vertical as yaw. */
ORVANTA_API int32_t ORVANTA_CALL GetYawPitchRoll(const double* quaternion, double* outYawPitchRoll);

/* quaternionSeries[4 x count] to outYawPitchRollSeries[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetYawPitchRollSeries(const double* quaternionSeries, int32_t count,
                                                       double* outYawPitchRollSeries);

/* ---- Body and world reference frames ----------------------------------- */
/* For an attitude q and a reference attitude r (w, x, y, z each, any length):
 * the body form is the rotation db = r* (x) q (so q = r (x) db), about the
 * reference body's axes; the world form is dw = q (x) r* (so q = dw (x) r),
 * about the world axes. Both are normalised. A non-finite input gives the
 * identity in the body form; the world form normalises each input first, a
 * non-finite one becoming the identity. */

/* Writes the body form db to outQuaternion[4]. */
ORVANTA_API int32_t ORVANTA_CALL GetBodyQuaternion(const double* quaternion, const double* referenceQuaternion,
                                                   double* outQuaternion);

/* Writes yaw, pitch, roll (rad) of the body form to outYawPitchRoll[3]. */
ORVANTA_API int32_t ORVANTA_CALL GetBodyYawPitchRoll(const double* quaternion, const double* referenceQuaternion,
                                                     double* outYawPitchRoll);

/* Writes the world form dw to outQuaternion[4]. */
ORVANTA_API int32_t ORVANTA_CALL GetWorldQuaternion(const double* quaternion, const double* referenceQuaternion,
                                                    double* outQuaternion);

/* Writes yaw, pitch, roll (rad) of the world form to outYawPitchRoll[3]. */
ORVANTA_API int32_t ORVANTA_CALL GetWorldYawPitchRoll(const double* quaternion, const double* referenceQuaternion,
                                                      double* outYawPitchRoll);

/* The body form of each quaternion of quaternionSeries[4 x count] against the
 * one referenceQuaternion[4], written to outQuaternionSeries[4 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetBodyQuaternionSeries(const double* quaternionSeries,
                                                         const double* referenceQuaternion, int32_t count,
                                                         double* outQuaternionSeries);

/* As GetBodyQuaternionSeries, as yaw, pitch, roll in outYawPitchRollSeries[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetBodyYawPitchRollSeries(const double* quaternionSeries,
                                                           const double* referenceQuaternion, int32_t count,
                                                           double* outYawPitchRollSeries);

/* The world form of each quaternion of quaternionSeries[4 x count], written
 * to outQuaternionSeries[4 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetWorldQuaternionSeries(const double* quaternionSeries,
                                                          const double* referenceQuaternion, int32_t count,
                                                          double* outQuaternionSeries);

/* As GetWorldQuaternionSeries, as yaw, pitch, roll in outYawPitchRollSeries[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetWorldYawPitchRollSeries(const double* quaternionSeries,
                                                            const double* referenceQuaternion, int32_t count,
                                                            double* outYawPitchRollSeries);

/* ---- Attitude propagation: gyroscope integration ----------------------- */
/* The attitude is a quaternion w, x, y, z (body to world); it is normalised
 * first, a non-finite or near-zero (norm below 1e-12) one becoming the
 * identity. Rates gx, gy, gz are rad/s about the body axes, held constant
 * over each step of dt seconds: dq/dt = 1/2 q (x) (0, g). dt must be finite
 * and greater than 0, else the export returns 0. Results are renormalised
 * (a non-finite or near-zero result becomes the identity). A non-finite rate
 * is not a failure: the first-order step then gives the identity, the RK4
 * step the normalised input attitude. */

/* One first-order step of quaternion[4] by the rate (gx, gy, gz) over dt;
 * writes the new attitude to outQuaternion[4] (may be quaternion). */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByGyro(const double* quaternion, double gx, double gy, double gz,
                                                        double dt, double* outQuaternion);

/* As UpdateQuaternionByGyro, with one classical fourth-order Runge-Kutta step. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByGyroRK4(const double* quaternion, double gx, double gy,
                                                           double gz, double dt, double* outQuaternion);

/* Integrates gyroSamples[3 x count] (rad/s, x0, y0, z0, x1, ...) one sample
 * after the other from initialQuaternion[4] with first-order steps of dt
 * seconds; writes the attitude after each sample to outQuaternions[4 x count]
 * (the start itself is not an entry). A sample with a non-finite component
 * gives the identity, and integration continues from it. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByGyro(const double* initialQuaternion,
                                                              const double* gyroSamples, int32_t count, double dt,
                                                              double* outQuaternions);

/* As UpdateQuaternionSeriesByGyro with RK4 steps; a sample with a non-finite
 * component carries the attitude through unchanged. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByGyroRK4(const double* initialQuaternion,
                                                                 const double* gyroSamples, int32_t count,
                                                                 double dt, double* outQuaternions);

/* As UpdateQuaternionSeriesByGyro, writing yaw, pitch, roll (rad) of each
 * attitude to outYawPitchRolls[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByGyro(const double* initialQuaternion,
                                                                const double* gyroSamples, int32_t count,
                                                                double dt, double* outYawPitchRolls);

/* As UpdateQuaternionSeriesByGyroRK4, writing yaw, pitch, roll (rad) of each
 * attitude to outYawPitchRolls[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByGyroRK4(const double* initialQuaternion,
                                                                   const double* gyroSamples, int32_t count,
                                                                   double dt, double* outYawPitchRolls);

/* ---- Attitude propagation: Mahony filter ------------------------------- */
/* One filter step: the accelerometer reading (ax, ay, az) in m/s^2 (body
 * axes; only its direction enters the correction) is compared with world +z
 * seen in the body; the cross product e of the two directions corrects the
 * rate (gx, gy, gz) in rad/s to (gx, gy, gz) + kp e + integral error, which
 * drives a first-order step of dt seconds. The attitude is w, x, y, z, body to world,
 * normalised first (non-finite or near-zero: the identity). dt must be
 * finite and greater than 0, else the export returns 0. Not failures: a
 * non-finite rate holds the (normalised) attitude; a non-finite or zero
 * accelerometer reading propagates with the raw rate alone.
 * The adaptive forms take the gain from the accelerometer norm: kpMax inside
 * [innerLow, innerHigh], kpMin at or beyond outerLow and outerHigh, an
 * S-curve between (thresholds in m/s^2, absolute norms; gravity in m/s^2
 * must be finite and > 0, else the gain is kpMin). The single-step exports
 * start from a zero integral error and keep nothing between calls. */

/* One fixed-gain step of quaternion[4]; writes the new attitude to
 * outQuaternion[4]. The integral gain is 0; gravity is not read. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByMahony(const double* quaternion, double gx, double gy, double gz,
                                                          double ax, double ay, double az, double dt, double kp,
                                                          double gravity, double* outQuaternion);

/* As UpdateQuaternionByMahony, writing yaw, pitch, roll (rad) of the new
 * attitude to outYawPitchRoll[3]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahony(const double* quaternion, double gx, double gy,
                                                            double gz, double ax, double ay, double az, double dt,
                                                            double kp, double gravity, double* outYawPitchRoll);

/* One adaptive-gain step of quaternion[4]; writes the new attitude to
 * outQuaternion[4]. Within the step the integral adds e ki dt to the rate. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outQuaternion);

/* As UpdateQuaternionByMahonyAdaptive, writing yaw, pitch, roll (rad) of the
 * new attitude to outYawPitchRoll[3]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollByMahonyAdaptive(
    const double* quaternion, double gx, double gy, double gz, double ax, double ay, double az, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRoll);

/* Writes the adaptive proportional gain for the accelerometer norm accNorm
 * (m/s^2) to *outKp. Fails only for a null outKp; a non-finite accNorm
 * gives kpMin. */
ORVANTA_API int32_t ORVANTA_CALL ComputeAdaptiveKp(double accNorm, double kpMax, double kpMin, double innerHigh,
                                                   double outerHigh, double innerLow, double outerLow,
                                                   double gravity, double* outKp);

/* Filters the pairs gyroSamples[3 x count] (rad/s) and accSamples[3 x count]
 * (m/s^2) with fixed gain kp and integral gain ki from initialQuaternion[4],
 * carrying the integral error from pair to pair; writes the attitude after
 * each pair to outQuaternions[4 x count] (the start is not an entry). A pair
 * with a non-finite rate repeats the previous attitude; an unusable
 * accelerometer reading propagates with the raw rate and leaves the integral
 * error as it was. gravity is not read. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByMahony(const double* initialQuaternion,
                                                                const double* gyroSamples, const double* accSamples,
                                                                int32_t count, double dt, double kp, double ki,
                                                                double gravity, double* outQuaternions);

/* As UpdateQuaternionSeriesByMahony, writing yaw, pitch, roll (rad) of each
 * attitude to outYawPitchRolls[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByMahony(const double* initialQuaternion,
                                                                  const double* gyroSamples,
                                                                  const double* accSamples, int32_t count, double dt,
                                                                  double kp, double ki, double gravity,
                                                                  double* outYawPitchRolls);

/* As UpdateQuaternionSeriesByMahony with the adaptive gain of each
 * accelerometer norm. */
ORVANTA_API int32_t ORVANTA_CALL UpdateQuaternionSeriesByMahonyAdaptive(
    const double* initialQuaternion, const double* gyroSamples, const double* accSamples, int32_t count, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outQuaternions);

/* As UpdateQuaternionSeriesByMahonyAdaptive, writing yaw, pitch, roll (rad)
 * of each attitude to outYawPitchRolls[3 x count]. */
ORVANTA_API int32_t ORVANTA_CALL UpdateYawPitchRollSeriesByMahonyAdaptive(
    const double* initialQuaternion, const double* gyroSamples, const double* accSamples, int32_t count, double dt,
    double kpMax, double kpMin, double innerHigh, double outerHigh, double innerLow, double outerLow, double ki,
    double gravity, double* outYawPitchRolls);

/* ---- Static analysis: window statistics, stillness, initial attitude --- */
/* samples and acc are count interleaved triplets x0, y0, z0, x1, ... in any
 * one unit. A sample with a non-finite component is skipped on all three
 * axes; a window with no usable sample gives zeros and still returns 1. */

/* Writes the mean x, y, z of the usable samples to outMean[3]. */
ORVANTA_API int32_t ORVANTA_CALL GetMeanVector3(const double* samples, int32_t count, double* outMean);

/* Writes the per-axis population variance (divisor N, the usable count) of
 * the usable samples to outVariance[3], in the samples' unit squared. */
ORVANTA_API int32_t ORVANTA_CALL GetVarianceVector3(const double* samples, int32_t count, double* outVariance);

/* Writes the mean Euclidean norm of the usable samples to *outMeanNorm. */
ORVANTA_API int32_t ORVANTA_CALL GetMeanNorm(const double* samples, int32_t count, double* outMeanNorm);

/* Writes 1 to *outIsStable when the accelerometer window acc[3 x count] lay
 * still, else 0: at least 2 samples, every per-axis variance <= maxVariance
 * (unit squared) and minNorm <= mean norm <= maxNorm (all limits inclusive).
 * Invalid thresholds (non-finite, minNorm <= 0, minNorm > maxNorm,
 * maxVariance < 0) give 0 with result 1. */
ORVANTA_API int32_t ORVANTA_CALL IsStableAccWindow(const double* acc, int32_t count, double maxVariance,
                                                   double minNorm, double maxNorm, int32_t* outIsStable);

/* For a still window (as IsStableAccWindow), writes to outQuaternion[4]
 * (w, x, y, z) the attitude with yaw 0 whose pitch and roll turn the mean
 * reading onto world +z: GetGravityBody of it points along the mean reading.
 * Returns 0 and writes nothing when the window is not still or its mean
 * vector is shorter than 1e-12 (readings in opposite directions). */
ORVANTA_API int32_t ORVANTA_CALL GetInitialQuaternionFromAcc(const double* acc, int32_t count, double maxVariance,
                                                             double minNorm, double maxNorm,
                                                             double* outQuaternion);

/* ---- Six-position calibration and applying calibrations ---------------- */
/* Sensor model, per axis: calibrated = (raw - bias) x scale; biases are in the
 * unit of the samples, scales are dimensionless. Records are flat arrays:
 *   calibration record (6):  bias x, y, z, scale x, y, z
 *   bias record (9):         accelerometer bias x, y, z, scale x, y, z,
 *                            gyroscope bias x, y, z
 *   IMU record (12):         the bias record, then gyroscope scale x, y, z
 * The first six values of every record are the accelerometer's calibration
 * record, so any of them may be passed to ApplyCalibration.
 *
 * The calibration exports take a recording in which the sensor is held still
 * with each axis up and down (six poses, in any order) and these thresholds:
 *   samplePeriod    time between two samples (finite, > 0)
 *   windowDuration  length of a still window, same time unit; rounded to
 *                   N = windowDuration / samplePeriod samples, N >= 2
 *   stepDuration    scan step after a complete window, same unit; rounded to
 *                   S samples, S >= 1
 *   maxTiltAngle    largest angle (rad) between a still reading and its axis
 *   maxVariance     largest per-axis accelerometer variance of each chosen
 *                   window, square of the acceleration unit (>= 0)
 *   gravity         magnitude of gravity in the accelerometer's unit (> 0)
 *   minScale, maxScale  accepted accelerometer scales (0 < minScale <=
 *                   maxScale, inclusive); the fit probes 1e-6 on either side
 *                   of each scale, so a scale within 1e-6 of a bound fails
 * Accelerometer and gyroscope samples pair by index; the gyroscope bias is the
 * average of the gyroscope over the six still windows, in its own unit. A
 * recording without six quiet poses, or a fit that fails or leaves the scale
 * bounds, returns 0 with outParameters untouched. */

/* acc[3 x count] and gyro[3 x count] (interleaved x, y, z) to the bias record
 * outParameters[9]. */
ORVANTA_API int32_t ORVANTA_CALL GetBiasCalibrationParameters(const double* acc, const double* gyro, int32_t count,
                                                              double samplePeriod, double windowDuration,
                                                              double stepDuration, double maxTiltAngle,
                                                              double maxVariance, double gravity, double minScale,
                                                              double maxScale, double* outParameters);

/* As GetBiasCalibrationParameters, to the IMU record outParameters[12], whose
 * gyroscope scale is 1.0, 1.0, 1.0. */
ORVANTA_API int32_t ORVANTA_CALL GetIMUCalibrationParameters(const double* acc, const double* gyro, int32_t count,
                                                             double samplePeriod, double windowDuration,
                                                             double stepDuration, double maxTiltAngle,
                                                             double maxVariance, double gravity, double minScale,
                                                             double maxScale, double* outParameters);

/* As GetBiasCalibrationParameters, from rows[6 x count] (accelerometer x, y, z,
 * gyroscope x, y, z per row). */
ORVANTA_API int32_t ORVANTA_CALL GetBiasCalibrationParameters6(const double* rows, int32_t count,
                                                               double samplePeriod, double windowDuration,
                                                               double stepDuration, double maxTiltAngle,
                                                               double maxVariance, double gravity, double minScale,
                                                               double maxScale, double* outParameters);

/* As GetIMUCalibrationParameters, from rows[6 x count]. */
ORVANTA_API int32_t ORVANTA_CALL GetIMUCalibrationParameters6(const double* rows, int32_t count,
                                                              double samplePeriod, double windowDuration,
                                                              double stepDuration, double maxTiltAngle,
                                                              double maxVariance, double gravity, double minScale,
                                                              double maxScale, double* outParameters);

/* Writes each sample of samples[3 x count] corrected with the calibration
 * record calibration[6] to outSamples[3 x count]. A sample or record holding a
 * NaN or an infinity gives 0, 0, 0 for the samples it touches (all of them, for
 * the record); the export still returns 1. */
ORVANTA_API int32_t ORVANTA_CALL ApplyCalibration(const double* samples, int32_t count, const double* calibration,
                                                  double* outSamples);

/* columns = 3 with calibrationCount = 6: exactly ApplyCalibration.
 * columns = 6 with calibrationCount = 12: rows of samples[6 x count]
 * (accelerometer x, y, z, gyroscope x, y, z) corrected with the IMU record
 * calibration[12], the accelerometer half with values 0-5 and the gyroscope
 * half with values 6-11, written to outSamples[6 x count]; a non-finite value
 * in the record returns 0, and a non-finite sample zeroes only its own half of
 * its row. Any other combination returns 0. */
ORVANTA_API int32_t ORVANTA_CALL ApplyIMUCalibration(const double* samples, int32_t count, int32_t columns,
                                                     const double* calibration, int32_t calibrationCount,
                                                     double* outSamples);

#ifdef __cplusplus
}
#endif

#endif /* ORVANTA_H */
