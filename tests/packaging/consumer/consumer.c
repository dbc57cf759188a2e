/* Calls the installed library through its C header: a quarter turn about z
 * from a quaternion export, and a short gyro integration reaching the same
 * attitude. Prints "orvanta consumer: ok" and exits 0 when both agree. */
#include <math.h>
#include <stdio.h>

#include <orvanta.h>

int main(void) {
  const double quarterTurn = 1.5707963267948966;
  double expected[4];
  double start[4];
  double rates[3 * 100];
  double path[4 * 100];
  double angles[3];
  int i;
  if (GetQuaternionFromAxisAngle(0.0, 0.0, 1.0, quarterTurn, expected) != 1 || IdentityQuaternion(start) != 1) {
    fprintf(stderr, "orvanta consumer: quaternion exports failed\n");
    return 1;
  }
  for (i = 0; i < 100; ++i) {
    rates[3 * i] = 0.0;
    rates[3 * i + 1] = 0.0;
    rates[3 * i + 2] = quarterTurn; /* rad/s for 1 s */
  }
  if (UpdateQuaternionSeriesByGyroRK4(start, rates, 100, 0.01, path) != 1 ||
      GetYawPitchRoll(&path[4 * 99], angles) != 1) {
    fprintf(stderr, "orvanta consumer: series exports failed\n");
    return 1;
  }
  for (i = 0; i < 4; ++i) {
    if (fabs(path[4 * 99 + i] - expected[i]) > 1e-9) {
      fprintf(stderr, "orvanta consumer: component %d is %.17g, expected %.17g\n", i, path[4 * 99 + i], expected[i]);
      return 1;
    }
  }
  printf("orvanta consumer: ok, yaw %.6f rad\n", angles[0]);
  return 0;
}
