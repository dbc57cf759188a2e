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

/* ---- Attitude propagation: Mahony filter ------------------------------- */

/* ---- Static analysis: window statistics, stillness, initial attitude --- */

/* ---- Six-position calibration and applying calibrations ---------------- */

#ifdef __cplusplus
}
#endif

#endif /* ORVANTA_H */
