// The adaptive proportional gain and its S-curve.
#include "attitude/adaptive_gain.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The adaptive flag is off by default, and while it is off ComputeProportionalGain returns kp
// whatever the norm. The window tests start from this helper because plain defaults would not
// reach the bands at all.
MahonyParameters AdaptiveDefaults() {
  MahonyParameters params;
  params.adaptive = true;
  return params;
}

TEST(MahonyParameters, DefaultsAreTheDoubleProductsWithStandardGravity) {
  const MahonyParameters params;
  EXPECT_EQ(params.kp, 2.0);
  EXPECT_EQ(params.ki, 0.0);
  EXPECT_EQ(params.gravity, 9.80665);
  EXPECT_FALSE(params.adaptive);
  EXPECT_EQ(params.kpMax, 2.0);
  EXPECT_EQ(params.kpMin, 0.05);
  EXPECT_SAME_BITS(params.innerLow, 9.316317499999998);  // one ulp below 9.3163175
  EXPECT_NE(params.innerLow, 9.3163175);
  EXPECT_SAME_BITS(params.innerHigh, 10.2969825);
  EXPECT_SAME_BITS(params.outerHigh, 14.709975);
  EXPECT_SAME_BITS(params.outerLow, 4.903325);
}

TEST(AdaptiveGain, DefaultWindowTable) {
  const struct {
    double norm;  // m/s^2
    double gain;
  } table[] = {
      {9.80665, 2.0},          {9.316317499999998, 2.0},    {10.2969825, 2.0},         {10.5, 1.99235446040527},
      {12.0, 1.53461940818824}, {14.0, 0.101150059178488},  {14.709975, 0.05},         {15.0, 0.05},
      {9.0, 1.98632765930739},  {8.0, 1.78117002976141},    {6.0, 0.184651444384473},  {5.0, 0.0532128460792487},
      {4.903325, 0.05},         {kNaN, 0.05},               {kInf, 0.05},              {0.0, 0.05},
  };
  // Both inner edges still give 2.0 and both outer edges already give 0.05. Between them the gain
  // follows the S-curve: 12.0 lies about 0.386 of the way from 10.2969825 to 14.709975,
  // NormalizedLogistic gives about 0.23866 there, and 2.0 - 1.95 * 0.23866 is about 1.5346.
  const MahonyParameters params = AdaptiveDefaults();
  for (const auto& row : table) {
    EXPECT_NEAR(ComputeProportionalGain(row.norm, params), row.gain, 1e-14) << "norm " << row.norm;
  }
}

TEST(AdaptiveGain, FixedLawIgnoresTheNorm) {
  MahonyParameters params;
  params.kp = 0.7;
  // Under the adaptive law a NaN gravity forces kpMin, so getting 0.7 back shows that the fixed
  // law depends on neither gravity nor the norm.
  params.gravity = kNaN;
  for (double norm : {0.0, 9.8, 100.0, kNaN}) EXPECT_EQ(ComputeProportionalGain(norm, params), 0.7);
}

TEST(AdaptiveGain, UnusableGravityGivesMinimumGain) {
  for (double gravity : {0.0, -9.8, kNaN, kInf}) {
    MahonyParameters params = AdaptiveDefaults();
    params.gravity = gravity;
    for (double norm : {9.80665, 12.0, 3.0}) EXPECT_EQ(ComputeProportionalGain(norm, params), 0.05);
  }
}

TEST(AdaptiveGain, DegenerateAndUnorderedWindows) {
  MahonyParameters step = AdaptiveDefaults();
  step.outerHigh = step.innerHigh;  // no band above: kpMin straight away
  EXPECT_EQ(ComputeProportionalGain(10.2969825, step), 2.0);
  EXPECT_EQ(ComputeProportionalGain(10.2969826, step), 0.05);
  EXPECT_NEAR(ComputeProportionalGain(8.0, step), 1.78117002976141, 1e-14);  // the low side still curves

  MahonyParameters narrow = AdaptiveDefaults();
  narrow.innerLow = 5.0;
  narrow.outerLow = 5.0 - 1e-13;  // a band narrower than 1e-12
  // The norm sits near the middle of the band, where the curve would give about 1.025. Expecting
  // exactly kpMin pins the rule that so thin a band acts as a step and is not interpolated.
  EXPECT_EQ(ComputeProportionalGain(5.0 - 5e-14, narrow), 0.05);

  MahonyParameters rising = AdaptiveDefaults();
  rising.kpMax = 0.5;
  rising.kpMin = 3.0;  // not swapped: the gain rises towards kpMin outside
  EXPECT_EQ(ComputeProportionalGain(9.80665, rising), 0.5);
  EXPECT_EQ(ComputeProportionalGain(20.0, rising), 3.0);
  // The same curve position as in the table, about 0.23866, now gives roughly 0.5 + 2.5 * 0.23866
  // = 1.097.
  const double middle = ComputeProportionalGain(12.0, rising);
  EXPECT_GT(middle, 0.5);
  EXPECT_LT(middle, 3.0);

  MahonyParameters unset = AdaptiveDefaults();
  unset.innerLow = unset.innerHigh = unset.outerLow = unset.outerHigh = kNaN;  // no band holds any norm
  EXPECT_EQ(ComputeProportionalGain(9.80665, unset), 0.05);
}

// With thresholds out of order a norm can sit exactly on the edge of one rule
// and inside the band of a later one, so each inclusive or strict comparison
// decides the gain. The default window with one or two thresholds moved:
// innerLow 9.3163175, innerHigh 10.2969825, outerLow 4.903325, outerHigh
// 14.709975.
TEST(AdaptiveGain, EdgesOfUnorderedWindowsFollowTheRuleOrder) {
  const double kpMax = 2.0;
  const double kpMin = 0.05;
  const auto curve = [&](double t) { return kpMax - NormalizedLogistic(t) * (kpMax - kpMin); };
  const MahonyParameters defaults = AdaptiveDefaults();
  const struct {
    const char* name;
    double innerHigh;
    double outerHigh;
    double innerLow;
    double outerLow;
    double norm;
    double gain;
  } cases[] = {
      // n >= outerHigh comes before the low band that also holds 8.
      {"on outerHigh below the full-gain band", defaults.innerHigh, 8.0, defaults.innerLow, defaults.outerLow, 8.0,
       kpMin},
      // n <= outerLow comes before the high band that also holds 12.
      {"on outerLow above the full-gain band", defaults.innerHigh, defaults.outerHigh, defaults.innerLow, 12.0, 12.0,
       kpMin},
      // The high band starts strictly above innerHigh, so 10 falls to the low
      // band, whose inner edge is 11.
      {"on innerHigh below innerLow", 10.0, defaults.outerHigh, 11.0, defaults.outerLow, 10.0,
       curve((11.0 - 10.0) / (11.0 - defaults.outerLow))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MahonyParameters params = defaults;
    params.innerHigh = c.innerHigh;
    params.outerHigh = c.outerHigh;
    params.innerLow = c.innerLow;
    params.outerLow = c.outerLow;
    EXPECT_SAME_BITS(ComputeProportionalGain(c.norm, params), c.gain);
  }
}

TEST(NormalizedLogistic, EndsMiddleAndClamping) {
  EXPECT_EQ(NormalizedLogistic(0.0), 0.0);
  EXPECT_EQ(NormalizedLogistic(-3.0), 0.0);
  EXPECT_EQ(NormalizedLogistic(1.0), 1.0);
  EXPECT_EQ(NormalizedLogistic(7.0), 1.0);
  EXPECT_NEAR(NormalizedLogistic(0.5), 0.5, 1e-15);
  // The curve is symmetric about its middle: the values expected at 0.2 and 0.8 add up to 1.
  EXPECT_NEAR(NormalizedLogistic(0.2), 0.0412856597857961, 1e-15);
  EXPECT_NEAR(NormalizedLogistic(0.8), 0.958714340214204, 1e-15);
}

}  // namespace
}  // namespace orvanta
