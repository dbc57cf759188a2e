// The orientation exports through the public C header.
#include <gtest/gtest.h>

#include <cmath>

#include "orvanta.h"
#include "support/test_math.h"

// Pins the component order w, x, y, z and the sign of pitch, whose positive angle gives a negative
// y, then converts back and expects the angles in radians.
TEST(OrientationExports, YawPitchRollRoundTrip) {
  double q[4];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.3, 0.2, 0.1, q), 1);
  EXPECT_NEAR(q[0], 0.981856, 1e-6);
  EXPECT_NEAR(q[1], 0.064071, 1e-6);
  EXPECT_NEAR(q[2], -0.091158, 1e-6);
  EXPECT_NEAR(q[3], 0.153439, 1e-6);
  double angles[3];
  ASSERT_EQ(GetYawPitchRoll(q, angles), 1);
  EXPECT_NEAR(angles[0], 0.3, 1e-15);
  EXPECT_NEAR(angles[1], 0.2, 1e-15);
  EXPECT_NEAR(angles[2], 0.1, 1e-15);
}
