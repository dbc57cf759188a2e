/*
 * Calls each of the 47 exports on fixed inputs and prints the result code
 * and the bits of every output double, one line per export:
 *   Name result hex hex ...
 * The inputs come from an integer generator, without any math-library call,
 * so that every build sees the same inputs. scripts/test.d/26-windows-agreement.sh
 * compares the lines of the 64-bit and the 32-bit DLL.
 */
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orvanta.h"

/* Builds one set of pseudo-random series and a six-pose recording, then passes them through the
   exports and prints raw results for comparison elsewhere; it judges nothing itself and returns 0.
   The inputs depend on the order of the Random calls, so adding or moving one changes the values
   drawn after it. The calls share one output buffer, which Print reads before the next call
   overwrites it. The vectors q, ref and v also serve many calls, so q may only be spoiled near the
   end. */
enum { kCount = 200, kPose = 150, kRows = 6 * kPose };
static uint64_t state = 0x9E3779B97F4A7C15ULL;
/* Uniform in [-1, 1) from a 64-bit linear congruential generator. */
static double Random(void) {
  /* Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus and is the same on
     32-bit and 64-bit builds. */
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  /* The shift keeps the upper 53 bits, which a double holds exactly. Dividing by 2^52 gives [0, 2)
     and subtracting 1 gives [-1, 1), both without rounding; a shifted value of 2^52 becomes 0. */
  return (double)(int64_t)(state >> 11) / 4503599627370496.0 - 1.0;
}
/* Takes a pointer, not values, because the export call is usually an argument of the same Print
   call: the doubles are read here, after the export has filled them. They are printed whatever the
   result code is. */
static void Print(const char* name, int32_t result, const double* v, int n) {
  printf("%s %" PRId32, name, result);
  for (int i = 0; i < n; ++i) {
    uint64_t bits;
    /* Copying the bytes shows differences that decimal output could hide, such as -0.0 against 0.0
       or the last bit; 1.0 prints as 3ff0000000000000. */
    memcpy(&bits, &v[i], sizeof bits);
    printf(" %016" PRIx64, bits);
  }
  printf("\n");
}

int main(void) {
  /* Static storage keeps these large arrays off the stack; out alone takes 10800 doubles, or 86400
     bytes. It also starts out as zeros, so even an export that wrote nothing would print defined
     values. */
  static double gyro[3 * kCount], acc[3 * kCount], ypr[3 * kCount], quats[4 * kCount], out[12 * kRows];
  static double rows[6 * kRows];
  for (int i = 0; i < 3 * kCount; ++i) gyro[i] = 2.0 * Random();
  for (int i = 0; i < kCount; ++i) {
    acc[3 * i] = 2.0 * Random();
    acc[3 * i + 1] = 2.0 * Random();
    acc[3 * i + 2] = 9.80665 + 3.0 * Random();
    for (int k = 0; k < 3; ++k) ypr[3 * i + k] = 3.0 * Random();
    /* The components are drawn independently, so these quaternions are generally not of unit
       length. */
    for (int k = 0; k < 4; ++k) quats[4 * i + k] = Random();
  }
  const double bias[3] = {0.1, -0.05, 0.2}, scale[3] = {1.02, 0.98, 1.01};
  /* Pose p puts gravity on axis p / 2, positive for even p and negative for odd p: p = 3 is y with
     -9.80665. Each pose fills 150 consecutive rows. */
  for (int p = 0; p < 6; ++p)
    for (int i = 0; i < kPose; ++i)
      for (int a = 0; a < 3; ++a) {
        double* row = rows + 6 * (p * kPose + i);
        /* The raw reading is truth / scale + bias plus noise below 0.01 in size. For pose 0 on x
           that is 9.80665 / 1.02 + 0.1, about 9.714. */
        row[a] = (a == p / 2 ? (p % 2 ? -9.80665 : 9.80665) : 0.0) / scale[a] + bias[a] + 0.01 * Random();
        row[3 + a] = 0.01 * a + 0.001 * Random();
      }
  /* Neither quaternion has unit length: the squares of q sum to 0.95 and those of ref to 0.76. */
  double q[4] = {0.9, 0.1, -0.3, 0.2}, ref[4] = {0.5, -0.5, 0.5, 0.1}, v[3] = {1, 2, 3};
  int32_t flag;
  double d;
  const int32_t N = kCount; /* samples of each series */
  Print("IdentityQuaternion", IdentityQuaternion(out), out, 4);
  Print("NormalizeQuaternion", NormalizeQuaternion(q, out), out, 4);
  Print("ConjugateQuaternion", ConjugateQuaternion(q, out), out, 4);
  Print("GetQuaternionFromAxisAngle", GetQuaternionFromAxisAngle(0.3, -0.4, 0.5, 2.5, out), out, 4);
  Print("GetQuaternionFromYawPitchRoll", GetQuaternionFromYawPitchRoll(0.3, -0.4, 0.5, out), out, 4);
  Print("GetQuaternionSeriesFromYawPitchRollSeries", GetQuaternionSeriesFromYawPitchRollSeries(ypr, N, out), out, 4 * N);
  Print("QuaternionRotateVector3", QuaternionRotateVector3(q, v, out), out, 3);
  Print("QuaternionSeriesRotateVector3", QuaternionSeriesRotateVector3(quats, N, v, out), out, 3 * N);
  Print("GetGravityBody", GetGravityBody(q, out), out, 3);
  Print("GetYawPitchRoll", GetYawPitchRoll(q, out), out, 3);
  Print("GetYawPitchRollSeries", GetYawPitchRollSeries(quats, N, out), out, 3 * N);
  Print("GetBodyQuaternion", GetBodyQuaternion(q, ref, out), out, 4);
  Print("GetBodyYawPitchRoll", GetBodyYawPitchRoll(q, ref, out), out, 3);
  Print("GetWorldQuaternion", GetWorldQuaternion(q, ref, out), out, 4);
  Print("GetWorldYawPitchRoll", GetWorldYawPitchRoll(q, ref, out), out, 3);
  Print("GetBodyQuaternionSeries", GetBodyQuaternionSeries(quats, ref, N, out), out, 4 * N);
  Print("GetBodyYawPitchRollSeries", GetBodyYawPitchRollSeries(quats, ref, N, out), out, 3 * N);
  Print("GetWorldQuaternionSeries", GetWorldQuaternionSeries(quats, ref, N, out), out, 4 * N);
  Print("GetWorldYawPitchRollSeries", GetWorldYawPitchRollSeries(quats, ref, N, out), out, 3 * N);
  Print("UpdateQuaternionByGyro", UpdateQuaternionByGyro(q, 0.1, -0.2, 0.3, 0.01, out), out, 4);
  Print("UpdateQuaternionByGyroRK4", UpdateQuaternionByGyroRK4(q, 0.1, -0.2, 0.3, 0.01, out), out, 4);
  Print("UpdateQuaternionSeriesByGyro", UpdateQuaternionSeriesByGyro(q, gyro, N, 0.01, out), out, 4 * N);
  Print("UpdateQuaternionSeriesByGyroRK4", UpdateQuaternionSeriesByGyroRK4(q, gyro, N, 0.01, out), out, 4 * N);
  Print("UpdateYawPitchRollSeriesByGyro", UpdateYawPitchRollSeriesByGyro(q, gyro, N, 0.01, out), out, 3 * N);
  Print("UpdateYawPitchRollSeriesByGyroRK4", UpdateYawPitchRollSeriesByGyroRK4(q, gyro, N, 0.01, out), out, 3 * N);
  Print("UpdateQuaternionByMahony", UpdateQuaternionByMahony(q, 0.1, -0.2, 0.3, 0.3, 0.5, 9.7, 0.01, 2, 9.80665, out), out, 4);
  Print("UpdateYawPitchRollByMahony", UpdateYawPitchRollByMahony(q, 0.1, -0.2, 0.3, 0.3, 0.5, 9.7, 0.01, 2, 9.80665, out), out, 3);
  Print("UpdateQuaternionByMahonyAdaptive", UpdateQuaternionByMahonyAdaptive(q, 0.1, -0.2, 0.3, 0.3, 0.5, 10.9, 0.01, 2, 0.1, 10.3, 14.7, 9.3, 4.9, 0.05, 9.80665, out), out, 4);
  Print("UpdateYawPitchRollByMahonyAdaptive", UpdateYawPitchRollByMahonyAdaptive(q, 0.1, -0.2, 0.3, 0.3, 0.5, 10.9, 0.01, 2, 0.1, 10.3, 14.7, 9.3, 4.9, 0.05, 9.80665, out), out, 3);
  /* The norm 11.2 lies between the inner limit 10.3 and the outer limit 14.7, not inside the inner
     band of 9.3 to 10.3. */
  Print("ComputeAdaptiveKp", ComputeAdaptiveKp(11.2, 2, 0.1, 10.3, 14.7, 9.3, 4.9, 9.80665, &d), &d, 1);
  Print("UpdateQuaternionSeriesByMahony", UpdateQuaternionSeriesByMahony(q, gyro, acc, N, 0.01, 2, 0.1, 9.80665, out), out, 4 * N);
  Print("UpdateYawPitchRollSeriesByMahony", UpdateYawPitchRollSeriesByMahony(q, gyro, acc, N, 0.01, 2, 0.1, 9.80665, out), out, 3 * N);
  Print("UpdateQuaternionSeriesByMahonyAdaptive", UpdateQuaternionSeriesByMahonyAdaptive(q, gyro, acc, N, 0.01, 2, 0.1, 10.3, 14.7, 9.3, 4.9, 0.05, 9.80665, out), out, 4 * N);
  Print("UpdateYawPitchRollSeriesByMahonyAdaptive", UpdateYawPitchRollSeriesByMahonyAdaptive(q, gyro, acc, N, 0.01, 2, 0.1, 10.3, 14.7, 9.3, 4.9, 0.05, 9.80665, out), out, 3 * N);
  Print("GetMeanVector3", GetMeanVector3(acc, N, out), out, 3);
  Print("GetVarianceVector3", GetVarianceVector3(acc, N, out), out, 3);
  Print("GetMeanNorm", GetMeanNorm(acc, N, &d), &d, 1);
  flag = -1;
  const int32_t stable = IsStableAccWindow(rows, 100, 0.01, 9.0, 10.5, &flag);
  /* Print accepts only doubles, so the integer flag is converted first. This needs its own
     statement after the call, since the flag is not set until the export returns. */
  out[0] = flag;
  Print("IsStableAccWindow", stable, out, 1);
  Print("GetInitialQuaternionFromAcc", GetInitialQuaternionFromAcc(rows, 100, 0.01, 9.0, 10.5, out), out, 4);
  static double a3[3 * kRows], g3[3 * kRows];
  /* Splits the six-column rows into separate accelerometer and gyroscope arrays, so both forms of
     the calibration exports work on the same numbers. */
  for (int i = 0; i < kRows; ++i) for (int k = 0; k < 3; ++k) { a3[3*i+k] = rows[6*i+k]; g3[3*i+k] = rows[6*i+3+k]; }
  Print("GetBiasCalibrationParameters", GetBiasCalibrationParameters(a3, g3, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out), out, 9);
  Print("GetIMUCalibrationParameters", GetIMUCalibrationParameters(a3, g3, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out), out, 12);
  Print("GetBiasCalibrationParameters6", GetBiasCalibrationParameters6(rows, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out), out, 9);
  Print("GetIMUCalibrationParameters6", GetIMUCalibrationParameters6(rows, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, out), out, 12);
  double record[12];
  /* The record is computed again into its own array because out, which held it, becomes the
     destination of the two apply calls. */
  GetIMUCalibrationParameters6(rows, kRows, 0.01, 1.0, 0.5, 0.1, 0.01, 9.80665, 0.8, 1.2, record);
  Print("ApplyCalibration", ApplyCalibration(a3, kRows, record, out), out, 3 * kRows);
  Print("ApplyIMUCalibration", ApplyIMUCalibration(rows, kRows, 6, record, 12, out), out, 6 * kRows);
  /* Done only now because the earlier calls need a finite q. The NaN makes the flag 0, while the
     result code still reports a successful call. */
  q[1] = NAN;
  const int32_t finiteQuaternion = IsFiniteQuaternion(q, &flag);
  out[0] = flag;
  Print("IsFiniteQuaternion", finiteQuaternion, out, 1);
  const int32_t finiteVector = IsFiniteVector3(v, &flag);
  out[0] = flag;
  Print("IsFiniteVector3", finiteVector, out, 1);
  return 0;
}
