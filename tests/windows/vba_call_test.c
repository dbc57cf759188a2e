/*
 * Calls Orvanta.dll the way Excel's VBA does, on the bitness this program is
 * built for: the DLL is loaded with LoadLibrary and every export found with
 * GetProcAddress under its plain name; arrays are passed as a pointer to
 * their first Double (ByRef a(0)), counts and selectors as Long (int32) by
 * value, single numbers as Double by value, all with __stdcall (the
 * convention of Declare on 32-bit Office; 64-bit Windows has one convention).
 * The function types below are written from the VBA declarations' point of
 * view, not taken from the header.
 *
 * Each export family gets a representative call, whose results must be the
 * same bits as those of the same call through the import library and the
 * header, and known values where they are exact; each failure must return 0
 * and leave its output exactly as it was.
 *
 *   vba_call_test <Orvanta.dll> <Orvanta.def>
 */
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orvanta.h"

#define VBA __stdcall

typedef int32_t(VBA* Finite4)(double* quaternion, int32_t* outIsFinite);
typedef int32_t(VBA* AxisAngle)(double x, double y, double z, double angle, double* outQuaternion);
typedef int32_t(VBA* SeriesMap)(double* series, int32_t count, double* outSeries);
typedef int32_t(VBA* SeriesRotate)(double* series, int32_t count, double* vector, double* outSeries);
typedef int32_t(VBA* SeriesAgainstReference)(double* series, double* reference, int32_t count, double* outSeries);
typedef int32_t(VBA* GyroStep)(double* q, double gx, double gy, double gz, double dt, double* outQuaternion);
typedef int32_t(VBA* GyroSeries)(double* q, double* gyro, int32_t count, double dt, double* out);
typedef int32_t(VBA* MahonyAdaptiveStep)(double* q, double gx, double gy, double gz, double ax, double ay, double az,
                                         double dt, double kpMax, double kpMin, double innerHigh, double outerHigh,
                                         double innerLow, double outerLow, double ki, double gravity, double* out);
typedef int32_t(VBA* MahonySeries)(double* q, double* gyro, double* acc, int32_t count, double dt, double kp, double ki,
                                   double gravity, double* out);
typedef int32_t(VBA* AdaptiveKp)(double accNorm, double kpMax, double kpMin, double innerHigh, double outerHigh,
                                 double innerLow, double outerLow, double gravity, double* outKp);
typedef int32_t(VBA* StableWindow)(double* acc, int32_t count, double maxVariance, double minNorm, double maxNorm,
                                   int32_t* outIsStable);
typedef int32_t(VBA* Calibrate6)(double* rows, int32_t count, double samplePeriod, double windowDuration,
                                 double stepDuration, double maxTiltAngle, double maxVariance, double gravity,
                                 double minScale, double maxScale, double* outParameters);
typedef int32_t(VBA* ApplyRecord)(double* samples, int32_t count, int32_t columns, double* calibration,
                                  int32_t calibrationCount, double* outSamples);

static HMODULE dll;
static int failures;

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: FAIL %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* The export of that plain name, as VBA's Declare looks it up. */
static void (*Export(const char* name))(void) {
  void (*address)(void) = (void (*)(void))GetProcAddress(dll, name);
  if (address == NULL) {
    fprintf(stderr, "FAIL GetProcAddress(\"%s\") found nothing\n", name);
    ++failures;
  }
  return address;
}
#define EXPORT(type, name) ((type)Export(#name))

static int SameBits(const double* a, const double* b, size_t n) { return memcmp(a, b, n * sizeof(double)) == 0; }

static void Fill(double* a, size_t n, double value) {
  for (size_t i = 0; i < n; ++i) a[i] = value;
}

/* Every name of the .def file resolves; on 32-bit, no decorated Name@n
 * exists beside it; and the import library resolves to the same address. */
static void CheckNames(const char* defFile) {
  FILE* f = fopen(defFile, "r");
  if (f == NULL) {
    fprintf(stderr, "FAIL cannot open %s\n", defFile);
    ++failures;
    return;
  }
  char line[256], name[200];
  int count = 0, inExports = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "EXPORTS", 7) == 0) {
      inExports = 1;
    } else if (inExports && (line[0] == ' ' || line[0] == '\t') && sscanf(line, " %199s", name) == 1) {
      ++count;
      Export(name);
      for (int bytes = 0; bytes <= 160 && sizeof(void*) == 4; bytes += 4) {
        char decorated[220];
        snprintf(decorated, sizeof decorated, "%s@%d", name, bytes);
        if (GetProcAddress(dll, decorated) != NULL) {
          fprintf(stderr, "FAIL the DLL also exports the decorated %s\n", decorated);
          ++failures;
        }
      }
    }
  }
  fclose(f);
  CHECK(count == 47);
  CHECK(Export("ApplyIMUCalibration") == (void (*)(void))&ApplyIMUCalibration);
  CHECK(Export("UpdateQuaternionByMahonyAdaptive") == (void (*)(void))&UpdateQuaternionByMahonyAdaptive);
}

static void CheckOrientation(void) {
  double q[4] = {1, NAN, 0, 0};
  int32_t flag = -1;
  CHECK(EXPORT(Finite4, IsFiniteQuaternion)(q, &flag) == 1 && flag == 0);

  double viaVba[8], direct[8];
  CHECK(EXPORT(AxisAngle, GetQuaternionFromAxisAngle)(0, 0, 2, 1.5707963267948966, viaVba) == 1);
  CHECK(GetQuaternionFromAxisAngle(0, 0, 2, 1.5707963267948966, direct) == 1 && SameBits(viaVba, direct, 4));
  CHECK(fabs(viaVba[0] - sqrt(0.5)) < 1e-15 && viaVba[1] == 0 && viaVba[2] == 0 && fabs(viaVba[3] - sqrt(0.5)) < 1e-15);

  double ypr[6] = {0.3, -0.2, 0.1, -2.0, 1.2, 3.0};
  CHECK(EXPORT(SeriesMap, GetQuaternionSeriesFromYawPitchRollSeries)(ypr, 2, viaVba) == 1);
  CHECK(GetQuaternionSeriesFromYawPitchRollSeries(ypr, 2, direct) == 1 && SameBits(viaVba, direct, 8));

  double quaternions[8], vector[3] = {1, 2, 3}, rotated[6], rotatedDirect[6];
  memcpy(quaternions, direct, sizeof quaternions);
  CHECK(EXPORT(SeriesRotate, QuaternionSeriesRotateVector3)(quaternions, 2, vector, rotated) == 1);
  CHECK(QuaternionSeriesRotateVector3(quaternions, 2, vector, rotatedDirect) == 1 &&
        SameBits(rotated, rotatedDirect, 6));

  double reference[4] = {0.9, 0.1, -0.3, 0.2}, angles[6], anglesDirect[6];
  CHECK(EXPORT(SeriesAgainstReference, GetWorldYawPitchRollSeries)(quaternions, reference, 2, angles) == 1);
  CHECK(GetWorldYawPitchRollSeries(quaternions, reference, 2, anglesDirect) == 1 && SameBits(angles, anglesDirect, 6));
}

static void CheckPropagation(void) {
  double q[4] = {0.9, 0.1, -0.3, 0.2}, step[4], stepDirect[4];
  CHECK(EXPORT(GyroStep, UpdateQuaternionByGyro)(q, 0.1, -0.2, 0.3, 0.01, step) == 1);
  CHECK(UpdateQuaternionByGyro(q, 0.1, -0.2, 0.3, 0.01, stepDirect) == 1 && SameBits(step, stepDirect, 4));

  double gyro[9] = {0.1, 0.2, 0.3, -0.4, 0.5, 0.6, 0.7, -0.8, 0.9}, acc[9] = {0.3, 0.5, 9.7, 0.2, -0.4, 9.9, 1.0, 0.1, 9.2};
  double series[12], seriesDirect[12];
  CHECK(EXPORT(GyroSeries, UpdateYawPitchRollSeriesByGyroRK4)(q, gyro, 3, 0.01, series) == 1);
  CHECK(UpdateYawPitchRollSeriesByGyroRK4(q, gyro, 3, 0.01, seriesDirect) == 1 && SameBits(series, seriesDirect, 9));

  /* Thirteen Doubles by value after a pointer: the longest argument list. */
  CHECK(EXPORT(MahonyAdaptiveStep, UpdateQuaternionByMahonyAdaptive)(q, 0.1, -0.2, 0.3, 0.3, 0.5, 9.7, 0.01, 2.0, 0.1,
                                                                      10.3, 14.7, 9.3, 4.9, 0.05, 9.80665, step) == 1);
  CHECK(UpdateQuaternionByMahonyAdaptive(q, 0.1, -0.2, 0.3, 0.3, 0.5, 9.7, 0.01, 2.0, 0.1, 10.3, 14.7, 9.3, 4.9, 0.05,
                                         9.80665, stepDirect) == 1 &&
        SameBits(step, stepDirect, 4));

  CHECK(EXPORT(MahonySeries, UpdateQuaternionSeriesByMahony)(q, gyro, acc, 3, 0.01, 2.0, 0.1, 9.80665, series) == 1);
  CHECK(UpdateQuaternionSeriesByMahony(q, gyro, acc, 3, 0.01, 2.0, 0.1, 9.80665, seriesDirect) == 1 &&
        SameBits(series, seriesDirect, 12));

  double kp = 0;
  CHECK(EXPORT(AdaptiveKp, ComputeAdaptiveKp)(9.80665, 2.0, 0.1, 10.3, 14.7, 9.3, 4.9, 9.80665, &kp) == 1 && kp == 2.0);
}

/* A still sensor held with each axis up and down in turn, 1.5 s per pose at
 * 100 Hz: raw = true / scale + bias, the gyroscope reading its bias. */
enum { kPoseSamples = 150, kRows = 6 * kPoseSamples };
static const double kBias[3] = {0.1, -0.05, 0.2}, kScale[3] = {1.02, 0.98, 1.01}, kGyroBias[3] = {0.01, -0.02, 0.005};

static void SixPoseRows(double* rows) {
  for (int pose = 0; pose < 6; ++pose) {
    for (int i = 0; i < kPoseSamples; ++i) {
      double* row = rows + 6 * (pose * kPoseSamples + i);
      for (int axis = 0; axis < 3; ++axis) {
        const double truth = axis == pose / 2 ? (pose % 2 ? -9.80665 : 9.80665) : 0.0;
        row[axis] = truth / kScale[axis] + kBias[axis];
        row[3 + axis] = kGyroBias[axis];
      }
    }
  }
}

static void CheckStaticsAndCalibration(void) {
  static double rows[6 * kRows];
  SixPoseRows(rows);
  double acc[6] = {1, 2, 3, 3, 4, 5}, mean[3];
  CHECK(EXPORT(SeriesMap, GetMeanVector3)(acc, 2, mean) == 1 && mean[0] == 2 && mean[1] == 3 && mean[2] == 4);
  int32_t stable = -1;
  CHECK(EXPORT(StableWindow, IsStableAccWindow)(rows, kPoseSamples, 0.01, 9.0, 10.5, &stable) == 1);

  double record[12], recordDirect[12];
  Calibrate6 calibrate = EXPORT(Calibrate6, GetIMUCalibrationParameters6);
  CHECK(calibrate(rows, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, record) == 1);
  CHECK(GetIMUCalibrationParameters6(rows, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, recordDirect) == 1 &&
        SameBits(record, recordDirect, 12));
  for (int axis = 0; axis < 3; ++axis) {
    CHECK(fabs(record[axis] - kBias[axis]) < 1e-6 && fabs(record[3 + axis] - kScale[axis]) < 1e-6);
    CHECK(fabs(record[6 + axis] - kGyroBias[axis]) < 1e-12 && record[9 + axis] == 1.0);
  }

  static double calibrated[6 * kRows], calibratedDirect[6 * kRows];
  CHECK(EXPORT(ApplyRecord, ApplyIMUCalibration)(rows, kRows, 6, record, 12, calibrated) == 1);
  CHECK(ApplyIMUCalibration(rows, kRows, 6, record, 12, calibratedDirect) == 1 &&
        SameBits(calibrated, calibratedDirect, 6 * kRows));
  CHECK(fabs(calibrated[0] - 9.80665) < 1e-5 && fabs(calibrated[3]) < 1e-12);
}

/* Result 0 and every output exactly as before. */
static void CheckFailures(void) {
  double untouched[12], out[12];
  Fill(untouched, 12, -12345.0);
  double samples[6] = {1, 2, 3, 4, 5, 6}, q[4] = {1, 0, 0, 0};

  Fill(out, 12, -12345.0);
  CHECK(EXPORT(SeriesMap, GetMeanVector3)(samples, 0, out) == 0 && SameBits(out, untouched, 12));
  CHECK(EXPORT(SeriesMap, GetMeanVector3)(samples, -5, out) == 0 && SameBits(out, untouched, 12));
  CHECK(EXPORT(GyroSeries, UpdateQuaternionSeriesByGyro)(q, samples, 2, 0.0, out) == 0 && SameBits(out, untouched, 12));
  double record[6] = {0, 0, 0, 1, 1, 1};
  CHECK(EXPORT(ApplyRecord, ApplyIMUCalibration)(samples, 1, 5, record, 6, out) == 0 && SameBits(out, untouched, 12));
  CHECK(EXPORT(Finite4, IsFiniteVector3)(samples, NULL) == 0);

  /* Only two of the six poses: no calibration. */
  static double rows[6 * kRows];
  SixPoseRows(rows);
  Calibrate6 calibrate = EXPORT(Calibrate6, GetIMUCalibrationParameters6);
  CHECK(calibrate(rows, 2 * kPoseSamples, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out) == 0 &&
        SameBits(out, untouched, 12));
  CHECK(calibrate(rows, kRows, 0.0, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out) == 0 && SameBits(out, untouched, 12));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <Orvanta.dll> <Orvanta.def>\n", argv[0]);
    return 2;
  }
  dll = LoadLibraryA(argv[1]);
  if (dll == NULL) {
    fprintf(stderr, "FAIL LoadLibrary(\"%s\"): error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  CheckNames(argv[2]);
  CheckOrientation();
  CheckPropagation();
  CheckStaticsAndCalibration();
  CheckFailures();
  if (failures == 0) printf("%d-bit: every VBA-style call behaved\n", (int)(sizeof(void*) * 8));
  return failures == 0 ? 0 : 1;
}
