/*
 * The C interface seen from C99: every export links under its plain name
 * with the declared types, fails with 0 on null pointers, on counts below 1
 * and on an invalid time step or sample period while leaving its outputs
 * untouched, and on success returns exactly 1 and writes exactly the doubles
 * of its output and no more.
 *
 * Each export is wrapped into one signature (up to three input arrays, count,
 * the one checked scalar, output) so that one table drives every check. To
 * cover a further export, add a wrapper and a row to kExports.
 */
#include "orvanta.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Drives the wrapped exports through one shared sequence of bad and good calls and turns the tally
   into the exit code. main fills the inputs once, then hands each table row to CheckExport, which
   tries null arguments, then the bad counts and scalars that the row's traits ask for, and last a
   valid call whose written extent is measured against a sentinel value. A failed check does not
   stop the run: it is printed and counted in failures, which main reads at the end. Two further
   checks cover what a row cannot express: rejected column layouts and the value of the finiteness
   flag. */
static int failures = 0;

/* The do/while (0) makes the macro a single statement, so it can be the body of an unbraced for,
   as in CheckExport. The condition is evaluated once, which matters because it often contains the
   call under test. */
#define CHECK(condition, name)                                                               \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, name, #condition); \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

/* in[0..2] are the export's input arrays in parameter order; scalar is its
 * time step dt or sample period, the one scalar the export validates. */
typedef int32_t (*Call)(const double* const* in, int32_t count, double scalar, double* out);

/* Each flag is a separate bit, so a row combines them with | and CheckExport tests them with &. A
   row with traits 0 gets just the null checks and the valid call. */
enum {
  kTakesCount = 1,       /* counts of 0 and below fail */
  kChecksScalar = 2,     /* the scalar must be finite and > 0 */
  kOutputPerSample = 4,  /* outSize doubles per sample, else outSize in all */
  kRecordingTooShort = 8 /* a valid call still returns 0: a calibration needs a far longer recording */
};

typedef struct {
  const char* name;
  Call call;
  /* CheckExport nulls in[0] to in[inputs - 1] one at a time and expects each call to fail. The
     number must therefore match what the wrapper passes on: too high, and a null the export never
     sees would let the call succeed. */
  int inputs;     /* input arrays, each of which fails when null */
  int traits;     /* the k* flags above */
  size_t outSize; /* doubles written on success */
} ExportCase;

/* The wrappers name their unused parameters so that C99 accepts them. */
#define UNUSED(x) (void)(x)

/* Fixed arguments of the attitude exports: a rate in rad/s, an
 * accelerometer reading in m/s^2, gains, and the adaptive window kpMax,
 * kpMin, innerHigh, outerHigh, innerLow, outerLow. */
#define RATE 0.1, -0.2, 0.3
/* The norm is sqrt(0.09 + 0.04 + 94.09), about 9.71, which lies between innerLow and innerHigh of
   the adaptive window. */
#define ACCELERATION 0.3, -0.2, 9.7
/* The four bounds are kGravity times 1.05, 1.5, 0.95 and 0.5, so they have to be recomputed if
   kGravity changes. The macro expands to six arguments and fits only where a call takes them in
   this order. */
#define ADAPTIVE_WINDOW 2.0, 0.05, 10.2969825, 14.709975, 9.3163175, 4.903325
static const double kKp = 2.0;
static const double kKi = 0.1;
static const double kGravity = 9.80665;

/* The eight calibration thresholds after samplePeriod: a 1 s window is 100
 * samples at a period of 0.01, far more than the table's recordings hold. */
#define CALIBRATION_THRESHOLDS(samplePeriod) samplePeriod, 1.0, 0.5, 0.2, 0.05, kGravity, 0.9, 1.1

/* Stillness thresholds that any window of two or more finite samples meets. */
#define ANY_WINDOW_IS_STILL 1e9, 1e-3, 1e9

/* The flag exports write an int32. Their wrappers hand them a flag holding
 * kNoFlag and copy whatever they wrote into the double output, so that the
 * common checks see every write. */
enum { kNoFlag = 77 };

/* A flag that still holds kNoFlag leaves o alone, so a failed call passes the untouched check.
   With a null o the wrappers pass a null flag pointer as well, so flag keeps kNoFlag and o is not
   dereferenced. */
static int32_t MirrorFlag(int32_t result, int32_t flag, double* o) {
  if (flag != kNoFlag) o[0] = (double)flag;
  return result;
}

/* ---- Orientation math and finiteness ---- */

static int32_t CallIdentityQuaternion(const double* const* in, int32_t n, double s, double* o) {
  /* There is no input array, count or scalar to spoil, so a null output is the one failing call
     its row makes. */
  UNUSED(in), UNUSED(n), UNUSED(s);
  return IdentityQuaternion(o);
}
static int32_t CallNormalizeQuaternion(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return NormalizeQuaternion(in[0], o);
}
static int32_t CallConjugateQuaternion(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return ConjugateQuaternion(in[0], o);
}
/* The first three numbers have length sqrt(0.09 + 0.16 + 1.44) = 1.3 rather than 1, and the call
   is still expected to return 1. */
static int32_t CallGetQuaternionFromAxisAngle(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(in), UNUSED(n), UNUSED(s);
  return GetQuaternionFromAxisAngle(0.3, -0.4, 1.2, 1.1, o);
}
static int32_t CallGetQuaternionFromYawPitchRoll(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(in), UNUSED(n), UNUSED(s);
  return GetQuaternionFromYawPitchRoll(0.3, 0.2, 0.1, o);
}
/* Input and output strides differ: three angles are read and four quaternion components written
   per sample, so three samples take 9 doubles in and give 12 out. */
static int32_t CallGetQuaternionSeriesFromYawPitchRollSeries(const double* const* in, int32_t n, double s,
                                                             double* o) {
  UNUSED(s);
  return GetQuaternionSeriesFromYawPitchRollSeries(in[0], n, o);
}
static int32_t CallQuaternionRotateVector3(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return QuaternionRotateVector3(in[0], in[1], o);
}
/* The count applies to in[0] alone. in[1] is one vector that every quaternion of the series
   rotates. */
static int32_t CallQuaternionSeriesRotateVector3(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return QuaternionSeriesRotateVector3(in[0], n, in[1], o);
}
static int32_t CallGetGravityBody(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetGravityBody(in[0], o);
}
static int32_t CallGetYawPitchRoll(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetYawPitchRoll(in[0], o);
}
static int32_t CallGetYawPitchRollSeries(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetYawPitchRollSeries(in[0], n, o);
}
static int32_t CallGetBodyQuaternion(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetBodyQuaternion(in[0], in[1], o);
}
static int32_t CallGetBodyYawPitchRoll(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetBodyYawPitchRoll(in[0], in[1], o);
}
static int32_t CallGetWorldQuaternion(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetWorldQuaternion(in[0], in[1], o);
}
static int32_t CallGetWorldYawPitchRoll(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(n), UNUSED(s);
  return GetWorldYawPitchRoll(in[0], in[1], o);
}
/* Although the count follows both arrays, only in[0] is a series; in[1] is a single quaternion
   combined with each sample. The same holds for the three series wrappers below. */
static int32_t CallGetBodyQuaternionSeries(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetBodyQuaternionSeries(in[0], in[1], n, o);
}
static int32_t CallGetBodyYawPitchRollSeries(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetBodyYawPitchRollSeries(in[0], in[1], n, o);
}
static int32_t CallGetWorldQuaternionSeries(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetWorldQuaternionSeries(in[0], in[1], n, o);
}
static int32_t CallGetWorldYawPitchRollSeries(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetWorldYawPitchRollSeries(in[0], in[1], n, o);
}
static int32_t CallIsFiniteQuaternion(const double* const* in, int32_t n, double s, double* o) {
  int32_t flag = kNoFlag;
  int32_t result;
  UNUSED(n), UNUSED(s);
  /* The null output has to be passed on as a null flag pointer, because &flag is never null and
     would hide the failure being tested. The result is stored first so that flag is read after the
     call; nested as an argument of MirrorFlag, the call and the read of flag would have no fixed
     order. */
  result = IsFiniteQuaternion(in[0], o != NULL ? &flag : NULL);
  return MirrorFlag(result, flag, o);
}
static int32_t CallIsFiniteVector3(const double* const* in, int32_t n, double s, double* o) {
  int32_t flag = kNoFlag;
  int32_t result;
  UNUSED(n), UNUSED(s);
  result = IsFiniteVector3(in[0], o != NULL ? &flag : NULL);
  return MirrorFlag(result, flag, o);
}

/* ---- Gyroscope integration and the Mahony filter ---- */

static int32_t CallUpdateQuaternionByGyro(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateQuaternionByGyro(in[0], RATE, dt, o);
}
static int32_t CallUpdateQuaternionByGyroRK4(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateQuaternionByGyroRK4(in[0], RATE, dt, o);
}
/* in[0] is the one starting quaternion and in[1] holds n rows of three rates, so this wrapper uses
   both the count and the time step and leaves nothing unused. */
static int32_t CallUpdateQuaternionSeriesByGyro(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateQuaternionSeriesByGyro(in[0], in[1], n, dt, o);
}
static int32_t CallUpdateQuaternionSeriesByGyroRK4(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateQuaternionSeriesByGyroRK4(in[0], in[1], n, dt, o);
}
/* The start is still a quaternion of four doubles, while the output is three angles per sample,
   hence outSize 3 in the table. */
static int32_t CallUpdateYawPitchRollSeriesByGyro(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateYawPitchRollSeriesByGyro(in[0], in[1], n, dt, o);
}
static int32_t CallUpdateYawPitchRollSeriesByGyroRK4(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateYawPitchRollSeriesByGyroRK4(in[0], in[1], n, dt, o);
}
static int32_t CallUpdateQuaternionByMahony(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateQuaternionByMahony(in[0], RATE, ACCELERATION, dt, kKp, kGravity, o);
}
static int32_t CallUpdateYawPitchRollByMahony(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateYawPitchRollByMahony(in[0], RATE, ACCELERATION, dt, kKp, kGravity, o);
}
/* Unlike the fixed-gain step above, this export also takes an integral gain, placed between the
   window and gravity. */
static int32_t CallUpdateQuaternionByMahonyAdaptive(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateQuaternionByMahonyAdaptive(in[0], RATE, ACCELERATION, dt, ADAPTIVE_WINDOW, kKi, kGravity, o);
}
static int32_t CallUpdateYawPitchRollByMahonyAdaptive(const double* const* in, int32_t n, double dt, double* o) {
  UNUSED(n);
  return UpdateYawPitchRollByMahonyAdaptive(in[0], RATE, ACCELERATION, dt, ADAPTIVE_WINDOW, kKi, kGravity, o);
}
/* The first argument, 9.7, lies between innerLow 9.3163175 and innerHigh 10.2969825. The export
   takes no time step, so the table's scalar is ignored. */
static int32_t CallComputeAdaptiveKp(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(in), UNUSED(n), UNUSED(s);
  return ComputeAdaptiveKp(9.7, ADAPTIVE_WINDOW, kGravity, o);
}
/* The filter series are the widest case with three input arrays: the starting quaternion, the
   rates and the accelerations. They are the reason kMaxInputs is 3. */
static int32_t CallUpdateQuaternionSeriesByMahony(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateQuaternionSeriesByMahony(in[0], in[1], in[2], n, dt, kKp, kKi, kGravity, o);
}
static int32_t CallUpdateYawPitchRollSeriesByMahony(const double* const* in, int32_t n, double dt, double* o) {
  return UpdateYawPitchRollSeriesByMahony(in[0], in[1], in[2], n, dt, kKp, kKi, kGravity, o);
}
static int32_t CallUpdateQuaternionSeriesByMahonyAdaptive(const double* const* in, int32_t n, double dt,
                                                          double* o) {
  return UpdateQuaternionSeriesByMahonyAdaptive(in[0], in[1], in[2], n, dt, ADAPTIVE_WINDOW, kKi, kGravity, o);
}
static int32_t CallUpdateYawPitchRollSeriesByMahonyAdaptive(const double* const* in, int32_t n, double dt,
                                                            double* o) {
  return UpdateYawPitchRollSeriesByMahonyAdaptive(in[0], in[1], in[2], n, dt, ADAPTIVE_WINDOW, kKi, kGravity, o);
}

/* ---- Window statistics and stillness ---- */

static int32_t CallGetMeanVector3(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetMeanVector3(in[0], n, o);
}
static int32_t CallGetVarianceVector3(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetVarianceVector3(in[0], n, o);
}
static int32_t CallGetMeanNorm(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetMeanNorm(in[0], n, o);
}
static int32_t CallIsStableAccWindow(const double* const* in, int32_t n, double s, double* o) {
  int32_t flag = kNoFlag;
  int32_t result;
  UNUSED(s);
  result = IsStableAccWindow(in[0], n, ANY_WINDOW_IS_STILL, o != NULL ? &flag : NULL);
  return MirrorFlag(result, flag, o);
}
/* The valid call has to return 1 even though the filled inputs vary widely from sample to sample,
   so the thresholds must be loose enough to accept them as still. */
static int32_t CallGetInitialQuaternionFromAcc(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return GetInitialQuaternionFromAcc(in[0], n, ANY_WINDOW_IS_STILL, o);
}

/* ---- Calibration and applying calibrations ---- */

static int32_t CallGetBiasCalibrationParameters(const double* const* in, int32_t n, double samplePeriod,
                                                double* o) {
  return GetBiasCalibrationParameters(in[0], in[1], n, CALIBRATION_THRESHOLDS(samplePeriod), o);
}
static int32_t CallGetIMUCalibrationParameters(const double* const* in, int32_t n, double samplePeriod,
                                               double* o) {
  return GetIMUCalibrationParameters(in[0], in[1], n, CALIBRATION_THRESHOLDS(samplePeriod), o);
}
/* The forms ending in 6 take one array of six-column rows where the two above take two separate
   arrays, so their table rows list one input instead of two. */
static int32_t CallGetBiasCalibrationParameters6(const double* const* in, int32_t n, double samplePeriod,
                                                 double* o) {
  return GetBiasCalibrationParameters6(in[0], n, CALIBRATION_THRESHOLDS(samplePeriod), o);
}
static int32_t CallGetIMUCalibrationParameters6(const double* const* in, int32_t n, double samplePeriod,
                                                double* o) {
  return GetIMUCalibrationParameters6(in[0], n, CALIBRATION_THRESHOLDS(samplePeriod), o);
}
static int32_t CallApplyCalibration(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return ApplyCalibration(in[0], n, in[1], o);
}
/* One export gets two wrappers and two rows because its output size depends on the column count: 3
   samples give 9 doubles here and 18 with six columns. The record length must go with the columns,
   6 for 3 and 12 for 6. */
static int32_t CallApplyIMUCalibration3(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return ApplyIMUCalibration(in[0], n, 3, in[1], 6, o);
}
static int32_t CallApplyIMUCalibration6(const double* const* in, int32_t n, double s, double* o) {
  UNUSED(s);
  return ApplyIMUCalibration(in[0], n, 6, in[1], 12, o);
}

/* Shorthands for the trait sets in the table. SERIES, for example, is 1 | 4 = 5, and CALIBRATION
   is 1 | 2 | 8 = 11. */
#define SERIES (kTakesCount | kOutputPerSample)
#define STEP kChecksScalar
#define STEP_SERIES (kTakesCount | kChecksScalar | kOutputPerSample)
#define WINDOW kTakesCount
#define CALIBRATION (kTakesCount | kChecksScalar | kRecordingTooShort)

/* The name is used in failure messages only, so it may carry a remark such as the column count.
   Loops take the table's length from sizeof, so a new row needs no other edit as long as its
   inputs and output fit the sizes below. */
static const ExportCase kExports[] = {
    {"IdentityQuaternion", CallIdentityQuaternion, 0, 0, 4},
    {"NormalizeQuaternion", CallNormalizeQuaternion, 1, 0, 4},
    {"ConjugateQuaternion", CallConjugateQuaternion, 1, 0, 4},
    {"GetQuaternionFromAxisAngle", CallGetQuaternionFromAxisAngle, 0, 0, 4},
    {"GetQuaternionFromYawPitchRoll", CallGetQuaternionFromYawPitchRoll, 0, 0, 4},
    {"GetQuaternionSeriesFromYawPitchRollSeries", CallGetQuaternionSeriesFromYawPitchRollSeries, 1, SERIES, 4},
    {"QuaternionRotateVector3", CallQuaternionRotateVector3, 2, 0, 3},
    {"QuaternionSeriesRotateVector3", CallQuaternionSeriesRotateVector3, 2, SERIES, 3},
    {"GetGravityBody", CallGetGravityBody, 1, 0, 3},
    {"GetYawPitchRoll", CallGetYawPitchRoll, 1, 0, 3},
    {"GetYawPitchRollSeries", CallGetYawPitchRollSeries, 1, SERIES, 3},
    {"GetBodyQuaternion", CallGetBodyQuaternion, 2, 0, 4},
    {"GetBodyYawPitchRoll", CallGetBodyYawPitchRoll, 2, 0, 3},
    {"GetWorldQuaternion", CallGetWorldQuaternion, 2, 0, 4},
    {"GetWorldYawPitchRoll", CallGetWorldYawPitchRoll, 2, 0, 3},
    {"GetBodyQuaternionSeries", CallGetBodyQuaternionSeries, 2, SERIES, 4},
    {"GetBodyYawPitchRollSeries", CallGetBodyYawPitchRollSeries, 2, SERIES, 3},
    {"GetWorldQuaternionSeries", CallGetWorldQuaternionSeries, 2, SERIES, 4},
    {"GetWorldYawPitchRollSeries", CallGetWorldYawPitchRollSeries, 2, SERIES, 3},
    {"IsFiniteQuaternion", CallIsFiniteQuaternion, 1, 0, 1},
    {"IsFiniteVector3", CallIsFiniteVector3, 1, 0, 1},

    {"UpdateQuaternionByGyro", CallUpdateQuaternionByGyro, 1, STEP, 4},
    {"UpdateQuaternionByGyroRK4", CallUpdateQuaternionByGyroRK4, 1, STEP, 4},
    {"UpdateQuaternionSeriesByGyro", CallUpdateQuaternionSeriesByGyro, 2, STEP_SERIES, 4},
    {"UpdateQuaternionSeriesByGyroRK4", CallUpdateQuaternionSeriesByGyroRK4, 2, STEP_SERIES, 4},
    {"UpdateYawPitchRollSeriesByGyro", CallUpdateYawPitchRollSeriesByGyro, 2, STEP_SERIES, 3},
    {"UpdateYawPitchRollSeriesByGyroRK4", CallUpdateYawPitchRollSeriesByGyroRK4, 2, STEP_SERIES, 3},
    {"UpdateQuaternionByMahony", CallUpdateQuaternionByMahony, 1, STEP, 4},
    {"UpdateYawPitchRollByMahony", CallUpdateYawPitchRollByMahony, 1, STEP, 3},
    {"UpdateQuaternionByMahonyAdaptive", CallUpdateQuaternionByMahonyAdaptive, 1, STEP, 4},
    {"UpdateYawPitchRollByMahonyAdaptive", CallUpdateYawPitchRollByMahonyAdaptive, 1, STEP, 3},
    {"ComputeAdaptiveKp", CallComputeAdaptiveKp, 0, 0, 1},
    {"UpdateQuaternionSeriesByMahony", CallUpdateQuaternionSeriesByMahony, 3, STEP_SERIES, 4},
    {"UpdateYawPitchRollSeriesByMahony", CallUpdateYawPitchRollSeriesByMahony, 3, STEP_SERIES, 3},
    {"UpdateQuaternionSeriesByMahonyAdaptive", CallUpdateQuaternionSeriesByMahonyAdaptive, 3, STEP_SERIES, 4},
    {"UpdateYawPitchRollSeriesByMahonyAdaptive", CallUpdateYawPitchRollSeriesByMahonyAdaptive, 3, STEP_SERIES, 3},

    {"GetMeanVector3", CallGetMeanVector3, 1, WINDOW, 3},
    {"GetVarianceVector3", CallGetVarianceVector3, 1, WINDOW, 3},
    {"GetMeanNorm", CallGetMeanNorm, 1, WINDOW, 1},
    {"IsStableAccWindow", CallIsStableAccWindow, 1, WINDOW, 1},
    {"GetInitialQuaternionFromAcc", CallGetInitialQuaternionFromAcc, 1, WINDOW, 4},

    {"GetBiasCalibrationParameters", CallGetBiasCalibrationParameters, 2, CALIBRATION, 9},
    {"GetIMUCalibrationParameters", CallGetIMUCalibrationParameters, 2, CALIBRATION, 12},
    {"GetBiasCalibrationParameters6", CallGetBiasCalibrationParameters6, 1, CALIBRATION, 9},
    {"GetIMUCalibrationParameters6", CallGetIMUCalibrationParameters6, 1, CALIBRATION, 12},
    {"ApplyCalibration", CallApplyCalibration, 2, SERIES, 3},
    {"ApplyIMUCalibration columns 3", CallApplyIMUCalibration3, 2, SERIES, 3},
    {"ApplyIMUCalibration columns 6", CallApplyIMUCalibration6, 2, SERIES, 6},
};

enum {
  /* Above 1, so that a per-sample output differs in size from a single one and the stillness
     windows have the two samples they need; far below the 100 samples that would fill a
     calibration window. */
  kSamples = 3,              /* the count of every valid call */
  kMaxInputs = 3,            /* input arrays per export */
  /* Gives 18 doubles, enough for three six-column rows and also for the 12-value calibration
     record that is passed through the same arrays. */
  kInputSize = 6 * kSamples, /* doubles per input: six-column rows or a 12-value record */
  kGuard = 4,                /* doubles past the largest output, which must stay untouched */
  /* The largest output is 6 columns times 3 samples = 18 doubles, which leaves elements 18 to 21
     as the guard. An export with a larger output needs this raised, or it would write past the
     buffer. */
  kOutSize = 6 * kSamples + kGuard
};

/* An output element still holding this value was not written. */
static const double kUntouched = -123456.75;

/* Finite inputs of assorted signs and sizes, so that quaternions are not
 * degenerate and accelerometer windows have a mean well away from zero. */
static double inputs[kMaxInputs][kInputSize];

/* The remainder runs from 0 to 10, so the values lie between -1.1 and 1.4 in steps of 0.25 and
   none is zero. Array 0 starts -1.1, 0.65, -0.35, 1.4, a quaternion that is not of unit length.
   The 3 * k term shifts the pattern so that the three arrays differ. */
static void FillInputs(void) {
  int k, i;
  for (k = 0; k < kMaxInputs; ++k) {
    for (i = 0; i < kInputSize; ++i) inputs[k][i] = 0.25 * (double)((7 * i + 3 * k) % 11) - 1.1;
  }
}

static void FillUntouched(double* out) {
  int i;
  for (i = 0; i < kOutSize; ++i) out[i] = kUntouched;
}

/* Compares the bits, so any other value, NaN included, counts as a write. The result is exactly 0
   or 1, which CheckExport relies on when it compares it with another condition. */
static int IsUntouched(const double* value) { return memcmp(value, &kUntouched, sizeof(double)) == 0; }

/* Scans the guard elements too, so a failing call that writes beyond its normal output is noticed
   as well. */
static int AllUntouched(const double* out) {
  int i;
  for (i = 0; i < kOutSize; ++i) {
    if (!IsUntouched(&out[i])) return 0;
  }
  return 1;
}

/* Calls e with the valid arguments except count and scalar, and checks that
 * it fails without writing. */
static void CheckFails(const ExportCase* e, int32_t count, double scalar) {
  /* The pointers are all valid here, so a result of 0 can be put down to the count, the scalar or
     the short recording under test. */
  const double* in[kMaxInputs] = {inputs[0], inputs[1], inputs[2]};
  double out[kOutSize];
  FillUntouched(out);
  CHECK(e->call(in, count, scalar, out) == 0, e->name);
  CHECK(AllUntouched(out), e->name);
}

/* The failing calls come before the valid one, and the pointer array is put back to its valid
   state in between, since the last call reuses it. */
static void CheckExport(const ExportCase* e) {
  const double validScalar = 0.01;
  /* INT32_MIN has no positive counterpart in 32 bits, so it exposes a check that negates or scales
     the count before testing it. */
  const int32_t badCounts[] = {0, -5, INT32_MIN};
  /* Each value defeats a different incomplete check: NaN passes a test for <= 0 because its
     comparisons are false, +infinity passes a test for > 0, and -0.0 compares equal to 0.0. */
  const double badScalars[] = {0.0, -0.0, -0.01, NAN, INFINITY, -INFINITY};
  const double* in[kMaxInputs] = {inputs[0], inputs[1], inputs[2]};
  double out[kOutSize];
  size_t extent, i;
  int k;

  FillUntouched(out);
  CHECK(e->call(in, kSamples, validScalar, NULL) == 0, e->name);
  /* One input is null at a time while the others stay valid, so an export that checks just some of
     its pointers is caught. With two inputs the calls see (null, b) and then (a, null). */
  for (k = 0; k < e->inputs; ++k) {
    in[k] = NULL;
    CHECK(e->call(in, kSamples, validScalar, out) == 0, e->name);
    in[k] = inputs[k];
  }
  /* The buffer is not refilled between the null calls, so this single check covers the whole loop. */
  CHECK(AllUntouched(out), e->name);

  /* Exports without the trait never receive the count, so a bad one would not make them fail. */
  if (e->traits & kTakesCount) {
    for (k = 0; k < (int)(sizeof badCounts / sizeof badCounts[0]); ++k) CheckFails(e, badCounts[k], validScalar);
  }
  if (e->traits & kChecksScalar) {
    for (k = 0; k < (int)(sizeof badScalars / sizeof badScalars[0]); ++k) CheckFails(e, kSamples, badScalars[k]);
  }
  /* Three samples at a period of 0.01 span about 0.03 s, well short of the 1 s window, so even
     valid arguments must give 0 and write nothing. Returning here means outSize is not read for
     these rows. */
  if (e->traits & kRecordingTooShort) {
    CheckFails(e, kSamples, validScalar);
    return;
  }

  /* Starts from a fresh buffer so that a stray write already reported above is not mistaken for
     output of the valid call. */
  FillUntouched(out);
  CHECK(e->call(in, kSamples, validScalar, out) == 1, e->name);
  /* A quaternion series gives 4 * 3 = 12 doubles, while a mean vector, which lacks the per-sample
     trait, gives 3 * 1 = 3. */
  extent = e->outSize * ((e->traits & kOutputPerSample) ? (size_t)kSamples : 1u);
  /* The equality tests both directions at once. With an extent of 12, elements 0 to 11 must have
     changed and 12 to 21 must not, so a short output fails as surely as a long one. */
  for (i = 0; i < (size_t)kOutSize; ++i) CHECK(IsUntouched(&out[i]) == (i >= extent), e->name);
}

/* ApplyIMUCalibration accepts only columns 3 with a 6-value record and
 * columns 6 with a 12-value record. */
static void CheckCalibrationLayouts(void) {
  /* Pairs of columns and record length. In the first two each number is valid by itself, so the
     export has to check them together; the others have a wrong column count, a wrong length or
     both. */
  const int32_t badLayouts[][2] = {{6, 6}, {3, 12}, {4, 6}, {6, 9}, {0, 0}, {-3, 6}};
  double out[kOutSize];
  int k;
  for (k = 0; k < (int)(sizeof badLayouts / sizeof badLayouts[0]); ++k) {
    FillUntouched(out);
    /* Called directly because the table's wrappers fix the layout. The pointers and the count are
       valid, which leaves the layout as the reason to fail. */
    CHECK(ApplyIMUCalibration(inputs[0], kSamples, badLayouts[k][0], inputs[1], badLayouts[k][1], out) == 0,
          "ApplyIMUCalibration layout");
    CHECK(AllUntouched(out), "ApplyIMUCalibration layout");
  }
}

static void CheckFiniteness(void) {
  /* Finite is wider than normal: zeros of either sign and the smallest subnormal, 5e-324, must be
     accepted. */
  const double finite[4] = {1.0, 0.0, -0.0, 5e-324};
  double nonFinite[4] = {1.0, 0.0, 0.0, 0.0};
  int32_t flag = 77;

  /* The return value says that the call succeeded and the flag carries the answer, so a non-finite
     input still returns 1. The && makes sure the flag is read after the call. Expected flags
     alternate 1, 0, 1, 0, so a call that wrote nothing would leave the wrong value behind. */
  CHECK(IsFiniteQuaternion(finite, &flag) == 1 && flag == 1, "IsFiniteQuaternion");
  nonFinite[3] = NAN;
  CHECK(IsFiniteQuaternion(nonFinite, &flag) == 1 && flag == 0, "IsFiniteQuaternion");
  CHECK(IsFiniteVector3(finite, &flag) == 1 && flag == 1, "IsFiniteVector3");
  /* The vector export reads three values, so the NaN still in element 3 is out of its reach and
     the 0 must come from this element. */
  nonFinite[1] = -INFINITY;
  CHECK(IsFiniteVector3(nonFinite, &flag) == 1 && flag == 0, "IsFiniteVector3");
}

int main(void) {
  size_t i;
  /* Has to come before the table loop: inputs starts out as zeros, which would make the
     quaternions degenerate. */
  FillInputs();
  for (i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) CheckExport(&kExports[i]);
  CheckCalibrationLayouts();
  CheckFiniteness();
  /* A nonzero exit status is how a test runner learns of the failures, since the checks themselves
     never end the program. */
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all C interface checks passed for %u table rows\n", (unsigned)(sizeof kExports / sizeof kExports[0]));
  return 0;
}
