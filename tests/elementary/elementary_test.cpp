// Special values of the elementary functions as IEEE 754 and C99 Annex F
// define them, bit for bit (signs of zeros included), and a bit fingerprint of
// many ordinary results that must be the same on every platform the library is
// built for. Accuracy against MPFR is elementary_accuracy's job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "elementary/elementary.h"
#include "elementary/fingerprint.h"

namespace orvanta {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// These are the doubles nearest pi, pi/2 and pi/4, one significand with the exponent stepped down
// by one. 3 pi/4 has its own digits, which are exactly three times kQuarterPi.
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same bits, or both NaN.
::testing::AssertionResult SameDouble(double want, double got) {
  // Comparing bytes tells -0.0 from 0.0, which == would treat as equal. NaN needs the second test
  // because its sign and payload may differ between results.
  if (std::memcmp(&want, &got, sizeof got) == 0 || (std::isnan(want) && std::isnan(got))) {
    return ::testing::AssertionSuccess();
  }
  // Hexfloat shows the exact value, so a difference in the last bit or in the sign of a zero is
  // visible in the message.
  return ::testing::AssertionFailure() << "want " << std::hexfloat << want << ", got " << got;
}

// A want of kNaN accepts any NaN; every other value must match to the bit.
struct UnaryCase {
  double x;
  double want;
};

TEST(ElementaryFunctions, SinSpecialValues) {
  // For tiny x the result is x itself: at 2^-27 the first omitted term, x^3/6 = 2^-81/6, is less
  // than half the spacing of doubles there.
  const UnaryCase cases[] = {{0.0, 0.0},       {-0.0, -0.0},     {0x1p-1074, 0x1p-1074}, {-0x1p-1022, -0x1p-1022},
                             {0x1p-27, 0x1p-27}, {kInf, kNaN},   {-kInf, kNaN},         {kNaN, kNaN},
                             {kHalfPi, 1.0},   {-kHalfPi, -1.0}};
  for (const UnaryCase& c : cases) EXPECT_TRUE(SameDouble(c.want, Sin(c.x))) << "sin " << std::hexfloat << c.x;
}

TEST(ElementaryFunctions, CosSpecialValues) {
  // cos(2^-27) is about 1 - 2^-55, less than half the 2^-53 spacing below 1, so it rounds to
  // exactly 1.
  const UnaryCase cases[] = {{0.0, 1.0}, {-0.0, 1.0}, {0x1p-1074, 1.0}, {0x1p-27, 1.0},
                             {kInf, kNaN}, {-kInf, kNaN}, {kNaN, kNaN}, {kPi, -1.0}};
  for (const UnaryCase& c : cases) EXPECT_TRUE(SameDouble(c.want, Cos(c.x))) << "cos " << std::hexfloat << c.x;
}

TEST(ElementaryFunctions, AsinSpecialValues) {
  // The domain ends sharply at 1: 0x1.0000000000001p0 is the very next double and must already
  // give NaN, while 1 itself gives pi/2.
  const UnaryCase cases[] = {{0.0, 0.0},
                             {-0.0, -0.0},
                             {0x1p-1074, 0x1p-1074},
                             {-0x1p-30, -0x1p-30},
                             {1.0, kHalfPi},
                             {-1.0, -kHalfPi},
                             {0.5, 0x1.0c152382d7366p-1},  // pi/6
                             {0x1.0000000000001p0, kNaN},
                             {-2.0, kNaN},
                             {kInf, kNaN},
                             {-kInf, kNaN},
                             {kNaN, kNaN}};
  for (const UnaryCase& c : cases) EXPECT_TRUE(SameDouble(c.want, Asin(c.x))) << "asin " << std::hexfloat << c.x;
}

TEST(ElementaryFunctions, Atan2SpecialValues) {
  struct Case {
    // The order is y, then x, as in the call to Atan2.
    double y, x, want;
  };
  // With y a zero, the sign of x, even of a zero x, chooses between 0 and pi, and the sign of y
  // carries over to the result. Quotients outside the double range must still work: 2^-1074 /
  // 2^1023 goes to 0 and its inverse to pi/2. The last two rows are atan2(1, 2) = 0.4636 and
  // atan2(-2, -3) = -2.5536, scaled by 2^-1074.
  const Case cases[] = {
      {0.0, 0.0, 0.0},         {-0.0, 0.0, -0.0},       {0.0, -0.0, kPi},        {-0.0, -0.0, -kPi},
      {0.0, -1.0, kPi},        {-0.0, -1.0, -kPi},      {0.0, 1.0, 0.0},         {-0.0, 1.0, -0.0},
      {1.0, 0.0, kHalfPi},     {1.0, -0.0, kHalfPi},    {-1.0, 0.0, -kHalfPi},   {-1.0, -0.0, -kHalfPi},
      {1.0, -kInf, kPi},       {-1.0, -kInf, -kPi},     {1.0, kInf, 0.0},        {-1.0, kInf, -0.0},
      {kInf, 1.0, kHalfPi},    {-kInf, -1.0, -kHalfPi}, {kInf, 0.0, kHalfPi},    {-kInf, -0.0, -kHalfPi},
      {kInf, -kInf, kThreeQuarterPi}, {-kInf, -kInf, -kThreeQuarterPi}, {kInf, kInf, kQuarterPi},
      {-kInf, kInf, -kQuarterPi}, {0.0, kInf, 0.0},    {-0.0, -kInf, -kPi},
      {kNaN, 1.0, kNaN},       {1.0, kNaN, kNaN},       {kNaN, kInf, kNaN},      {0.0, kNaN, kNaN},
      {1.0, 1.0, kQuarterPi},  {1.0, -1.0, kThreeQuarterPi}, {-1.0, -1.0, -kThreeQuarterPi},
      {0x1p-1074, 0x1p1023, 0.0}, {0x1p1023, 0x1p-1074, kHalfPi}, {0x1p-1074, 1.0, 0x1p-1074},
      {0x1p1023, 0x1p1023, kQuarterPi}, {0x1p-1074, 0x1p-1074, kQuarterPi}, {-0x1p-1074, -0x1p-1074, -kThreeQuarterPi},
      // subnormal pairs, whose octant test must not underflow (correctly rounded values)
      {0x1p-1074, 0x1p-1073, 0x1.dac670561bb4fp-2}, {-0x1p-1073, -0x1.8p-1073, -0x1.46dc09ec29433p+1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameDouble(c.want, Atan2(c.y, c.x))) << "atan2 " << std::hexfloat << c.y << ", " << c.x;
  }
}

TEST(ElementaryFunctions, ExpSpecialValues) {
  // Finite arguments must also reach the limits: 710 lies above the overflow threshold near
  // 709.78, and -746 is low enough to round to 0. At -745.1332191019411 the exact result is just
  // above 2^-1075, half the smallest subnormal, so it rounds up to 2^-1074.
  const UnaryCase cases[] = {{0.0, 1.0},
                             {-0.0, 1.0},
                             {0x1p-1074, 1.0},
                             {kInf, kInf},
                             {-kInf, 0.0},
                             {kNaN, kNaN},
                             {710.0, kInf},
                             {1e308, kInf},
                             {-746.0, 0.0},
                             {-1e308, 0.0},
                             {-745.1332191019411, 0x1p-1074},  // the smallest subnormal
                             {1.0, 0x1.5bf0a8b145769p+1}};
  for (const UnaryCase& c : cases) EXPECT_TRUE(SameDouble(c.want, Exp(c.x))) << "exp " << std::hexfloat << c.x;
}

// The same bits on Linux, both Windows bitnesses and any compiler that keeps
// IEEE semantics: the value below was recorded once and never depends on the
// platform's math library.
TEST(ElementaryFunctions, ResultsHaveTheSameBitsOnEveryPlatform) {
  const FingerprintArguments a = MakeFingerprintArguments();
  Fingerprint fingerprint;
  // The size of angle bounds the index into every other array too, so none may be shorter. The
  // vector loop test adds its results in this same order and expects the same kFingerprint, so
  // keep the two in step.
  for (std::size_t i = 0; i < a.angle.size(); ++i) {
    fingerprint.Add(Sin(a.angle[i]));
    fingerprint.Add(Cos(a.angle[i]));
    fingerprint.Add(Sin(a.huge[i]));
    fingerprint.Add(Asin(a.sine[i]));
    fingerprint.Add(Atan2(a.y[i], a.x[i]));
    fingerprint.Add(Exp(a.exponent[i]));
  }
  // A mismatch shows only that some result changed, not which one; the message prints the value
  // obtained in hex.
  EXPECT_EQ(fingerprint.Value(), kFingerprint) << std::hex << fingerprint.Value();
}

}  // namespace
}  // namespace orvanta
