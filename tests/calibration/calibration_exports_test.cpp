// The calibration and apply exports, through the public header only.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "orvanta.h"
#include "recording_generator.h"
#include "support/data_files.h"
#include "support/test_math.h"

namespace {

// Runs the four calibration exports and the two apply exports on simulated six-pose recordings,
// and the twelve-value row export also on a recorded one. A recording is flattened into Inputs,
// Calibrate sends it with one set of Thresholds through Call to the chosen export, and the outcome
// returns as a result code plus a record buffer. That buffer starts full of kSentinel, so the
// tests can tell values written from values left alone. The apply tests prefill their outputs the
// same way, and the last test chains both halves by feeding fitted records to the apply exports.
constexpr double kG = 9.80665;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A whole number that a double holds exactly, so untouched slots can be compared with EXPECT_EQ
// and need no tolerance.
constexpr double kSentinel = -12345.0;

// The eight thresholds in export order.
struct Thresholds {
  // The defaults fit the simulated recordings, so a test changes just the field it is about. The
  // default gravity must equal the one a recording was generated with; a test that changes one
  // changes both.
  double samplePeriod = 0.01, windowDuration = 1.0, stepDuration = 0.5, maxTiltAngle = 0.1, maxVariance = 0.01,
         gravity = kG, minScale = 0.9, maxScale = 1.1;
};

// The enumerator values 0 to 3 also index the results array in the four-export test, so a new
// enumerator needs a larger array there, an entry in kAllExports and a case in each switch.
enum class Export { kBias, kIMU, kBias6, kIMU6 };
constexpr Export kAllExports[] = {Export::kBias, Export::kIMU, Export::kBias6, Export::kIMU6};

const char* Name(Export e) {
  switch (e) {
    case Export::kBias: return "GetBiasCalibrationParameters";
    case Export::kIMU: return "GetIMUCalibrationParameters";
    case Export::kBias6: return "GetBiasCalibrationParameters6";
    case Export::kIMU6: return "GetIMUCalibrationParameters6";
  }
  return "";
}

// Nine values are accelerometer bias, accelerometer scale and gyroscope bias, three axes each. The
// twelve-value record appends three gyroscope scales, which the tests expect to be 1.
std::size_t RecordSize(Export e) { return e == Export::kBias || e == Export::kBias6 ? 9 : 12; }

// The recording in the layout of one export: two arrays, or six-column rows.
struct Inputs {
  // acc and gyro hold three doubles per sample and rows holds six, accelerometer first. count is
  // the number of samples, not of doubles.
  std::vector<double> acc, gyro, rows;
  int32_t count = 0;
};

// All three layouts are taken from the same recording, which is what lets the results of different
// exports be compared bit for bit.
Inputs InputsOf(const orvanta_sim::Recording& recording) {
  return {recording.AccArray(), recording.GyroArray(), recording.Rows(), static_cast<int32_t>(recording.size())};
}

// The two-array exports read acc and gyro, the six-column ones read only rows. Callers pass all
// three and the switch picks, so one loop can cover every export.
int32_t Call(Export e, const double* acc, const double* gyro, const double* rows, int32_t count, const Thresholds& t,
             double* out) {
  switch (e) {
    case Export::kBias:
      return GetBiasCalibrationParameters(acc, gyro, count, t.samplePeriod, t.windowDuration, t.stepDuration,
                                          t.maxTiltAngle, t.maxVariance, t.gravity, t.minScale, t.maxScale, out);
    case Export::kIMU:
      return GetIMUCalibrationParameters(acc, gyro, count, t.samplePeriod, t.windowDuration, t.stepDuration,
                                         t.maxTiltAngle, t.maxVariance, t.gravity, t.minScale, t.maxScale, out);
    case Export::kBias6:
      return GetBiasCalibrationParameters6(rows, count, t.samplePeriod, t.windowDuration, t.stepDuration,
                                           t.maxTiltAngle, t.maxVariance, t.gravity, t.minScale, t.maxScale, out);
    case Export::kIMU6:
      return GetIMUCalibrationParameters6(rows, count, t.samplePeriod, t.windowDuration, t.stepDuration,
                                          t.maxTiltAngle, t.maxVariance, t.gravity, t.minScale, t.maxScale, out);
  }
  // Neither 1 nor 0, so an unhandled enumerator fails a check for success and a check for failure
  // alike.
  return -1;
}

// A 12-double buffer prefilled with the sentinel, so that writes beyond the
// record and writes after a failure show.
struct CallResult {
  int32_t result;
  std::array<double, 12> record;
};

// Every export gets the full twelve-double buffer, even those that write nine, so slots 9 to 11
// reveal a write past the shorter record.
CallResult Calibrate(Export e, const Inputs& in, const Thresholds& t = {}) {
  CallResult r;
  r.record.fill(kSentinel);
  r.result = Call(e, in.acc.data(), in.gyro.data(), in.rows.data(), in.count, t, r.record.data());
  return r;
}

// Each of the six poses appears once, out of index order, so a fit that took the poses in order of
// arrival would go wrong. The scale is the factor that corrects a reading: with bias 0.1 and scale
// 1.02, gravity along +X reads 9.80665 / 1.02 + 0.1, about 9.714.
orvanta_sim::Recording BiasedRecording() {
  orvanta_sim::SixPoseOptions options;
  options.poses = {5, 2, 0, 4, 3, 1};
  options.errors.accBias = {0.1, -0.2, 0.3};
  options.errors.accScale = {1.02, 0.98, 1.0};
  options.errors.gyroBias = {0.01, -0.02, 0.03};
  return orvanta_sim::GenerateSixPoseRecording(options);
}

// Checks all twelve slots whatever the record size, so a failed call may not leave even a partly
// written record.
void ExpectUntouched(const std::array<double, 12>& record, const std::string& what) {
  for (double v : record) EXPECT_EQ(v, kSentinel) << what;
}

TEST(CalibrationExports, BiasedRecordingIsRecoveredThroughAllFourExports) {
  const Inputs in = InputsOf(BiasedRecording());
  const double truth[9] = {0.1, -0.2, 0.3, 1.02, 0.98, 1.0, 0.01, -0.02, 0.03};
  CallResult results[4];
  for (Export e : kAllExports) {
    const CallResult r = Calibrate(e, in, {});
    // Kept by enumerator value so that the loop at the end can compare the exports with each
    // other.
    results[static_cast<int>(e)] = r;
    ASSERT_EQ(r.result, 1) << Name(e);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.record[k], truth[k], 1e-12) << Name(e) << " value " << k;
    for (std::size_t k = 9; k < 12; ++k) {
      // Slots 9 to 11 are the gyroscope scales of a twelve-value record. For a nine-value export
      // they lie beyond the record and must still hold the sentinel.
      EXPECT_EQ(r.record[k], RecordSize(e) == 12 ? 1.0 : kSentinel) << Name(e) << " value " << k;
    }
  }
  // One computation behind all four: the same bits, whatever the layout.
  for (int k = 0; k < 9; ++k) {
    // Comparing bit patterns is stricter than comparing doubles, since it also tells 0.0 from
    // -0.0. Only the first nine values are compared because the shorter records end there.
    const auto bits = std::bit_cast<uint64_t>(results[0].record[k]);
    for (int e = 1; e < 4; ++e) EXPECT_EQ(std::bit_cast<uint64_t>(results[e].record[k]), bits) << "value " << k;
  }
}

// 10 ms samples, 3 s still per pose, 1 s turns; windows of 1 s (N = 100)
// stepped by 0.5 s (S = 50), the thresholds' defaults.
orvanta_sim::SixPoseOptions PoseOptions(const orvanta_sim::SensorErrors& errors) {
  orvanta_sim::SixPoseOptions options;
  // Pose 3 comes last on purpose: the wobble check in FailedCallsLeaveTheRecordUntouched takes the
  // final still phase and asserts that it is this pose.
  options.poses = {4, 1, 2, 5, 0, 3};
  options.errors = errors;
  return options;
}

// The gyroscope bias as documented for six windows of N identical readings b
// (nonFinitePoses of them unusable, averaging to 0): each window mean summed
// left to right and divided by N, then the six summed in pose order from 0.0
// and divided by 6.
double GyroBiasOfConstantReadings(double b, int windowLength, int nonFinitePoses = 0) {
  // Repeated addition is needed because it rounds differently from a product: adding 0.01 a
  // hundred times gives slightly more than 1, so the mean is not exactly 0.01. Replacing the loop
  // with windowLength * b would break the EXPECT_EQ checks that use this value.
  double sum = 0.0;
  for (int k = 0; k < windowLength; ++k) sum += b;
  const double mean = sum / windowLength;
  double total = 0.0;
  // Unusable poses are taken to be the first in pose order, and they still count in the division
  // by 6. With b = 0.01 and one such pose the result is about 0.05 / 6 = 0.0083, not 0.01.
  for (int pose = 0; pose < 6; ++pose) total += pose < nonFinitePoses ? 0.0 : mean;
  return total / 6.0;
}

TEST(CalibrationExports, IdealDataGivesZeroBiasUnitScaleAndTheGyroscopeBiasExactly) {
  orvanta_sim::SensorErrors errors;
  errors.gyroBias = {0.01, -0.02, 0.03};
  orvanta_sim::SixPoseOptions options = PoseOptions(errors);
  // With a gravity of few significant bits every window sum is exact, so are
  // the pose means, and the start values already have zero residuals: the
  // first step is zero and the result exact.
  options.gravity = 9.8125;
  Thresholds t;
  // The call must be told the gravity the data was made with, otherwise the fitted scales would
  // move away from 1 by the ratio of the two.
  t.gravity = options.gravity;
  const CallResult exact = Calibrate(Export::kBias, InputsOf(orvanta_sim::GenerateSixPoseRecording(options)), t);
  ASSERT_EQ(exact.result, 1);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(exact.record[axis], 0.0) << "axis " << axis;
    EXPECT_EQ(exact.record[3 + axis], 1.0) << "axis " << axis;
    EXPECT_EQ(exact.record[6 + axis], GyroBiasOfConstantReadings(errors.gyroBias[axis], 100)) << "axis " << axis;
  }
  // Standard gravity: the window sums round, the scale is 1 to rounding.
  const CallResult standard = Calibrate(Export::kBias, InputsOf(orvanta_sim::GenerateSixPoseRecording(PoseOptions(errors))));
  ASSERT_EQ(standard.result, 1);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(standard.record[axis], 0.0) << "axis " << axis;  // the means of opposite poses cancel exactly
    // 4e-15 is about 18 times the spacing of doubles just above 1, so it allows for rounding in
    // the window sums and little else.
    EXPECT_NEAR(standard.record[3 + axis], 1.0, 4e-15) << "axis " << axis;
    // The gyroscope bias does not depend on gravity, so it must be identical in both runs even
    // though the accelerometer sums round differently.
    EXPECT_EQ(standard.record[6 + axis], exact.record[6 + axis]) << "axis " << axis;
  }
}

TEST(CalibrationExports, AnUnusableGyroscopeWindowAveragesToZero) {
  orvanta_sim::SensorErrors errors;
  errors.gyroBias = {0.01, -0.02, 0.03};
  orvanta_sim::Recording recording = orvanta_sim::GenerateSixPoseRecording(PoseOptions(errors));
  // The whole +X still phase of the gyroscope is unusable.
  for (const orvanta_sim::StillPhase& phase : recording.stillPhases) {
    // Pose 0 is first in pose order, which matches how GyroBiasOfConstantReadings places its
    // unusable poses. Choosing another pose would change the order of the additions and could
    // change the last bit.
    if (phase.pose != 0) continue;
    // Only y becomes NaN, yet the expected bias drops on all three axes: a reading with one bad
    // component is discarded whole. Spoiling the entire phase means the test need not know which
    // window is selected.
    for (std::size_t i = phase.start; i < phase.start + phase.count; ++i) recording.gyro[i].y() = kNaN;
  }
  for (Export e : kAllExports) {
    const CallResult c = Calibrate(e, InputsOf(recording));
    // Success is still expected, as an unusable gyroscope window adds zero to the average and does
    // not fail the calibration.
    ASSERT_EQ(c.result, 1) << Name(e);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(c.record[6 + axis], GyroBiasOfConstantReadings(errors.gyroBias[axis], 100, 1)) << "axis " << axis;
    }
  }
}

TEST(CalibrationExports, NoisyDataRecoversTheTruthWithinTheNoise) {
  orvanta_sim::SensorErrors errors;
  errors.accBias = {0.1, -0.2, 0.3};
  errors.accScale = {1.02, 0.98, 1.0};
  errors.gyroBias = {0.01, -0.02, 0.03};
  errors.accNoise = 0.02;    // mean of a 100-sample window: 0.002
  errors.gyroNoise = 0.005;  // mean over 600 samples: 0.0002
  // Fixed seeds keep the noise repeatable, so a failure can be reproduced from the seed in its
  // message.
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    orvanta_sim::SixPoseOptions options = PoseOptions(errors);
    options.seed = seed;
    const CallResult c = Calibrate(Export::kIMU, InputsOf(orvanta_sim::GenerateSixPoseRecording(options)));
    ASSERT_EQ(c.result, 1) << "seed " << seed;
    for (int axis = 0; axis < 3; ++axis) {
      // 0.01 is five times the 0.002 noise of a window mean. The scale bound of 1e-3 is likewise
      // about five times 0.002 / 9.80665, and the gyroscope bound of 1.5e-3 about seven times
      // 0.0002.
      EXPECT_NEAR(c.record[axis], errors.accBias[axis], 0.01) << "seed " << seed << ", axis " << axis;
      EXPECT_NEAR(c.record[3 + axis], errors.accScale[axis], 1e-3) << "seed " << seed << ", axis " << axis;
      EXPECT_NEAR(c.record[6 + axis], errors.gyroBias[axis], 1.5e-3) << "seed " << seed << ", axis " << axis;
    }
  }
}

// The Jacobian's probes lie 1e-6 on either side of each scale, and the
// residual refuses scales outside the bounds: a true scale within 1e-6 of a
// bound cannot be fitted, one 2e-6 inside is.
TEST(CalibrationExports, AScaleWithinTheJacobianStepOfABoundFails) {
  // At 1.1 - 5e-7 the upper probe reaches 1.1 + 5e-7, outside maxScale, and the fit fails. At 1.1
  // - 2e-6 it reaches only 1.1 - 1e-6 and the fit succeeds. The cases near 0.9 mirror this with
  // the lower probe.
  const struct {
    int axis;
    double scale;
    bool ok;
  } cases[] = {
      {0, 1.1 - 5e-7, false}, {0, 1.1 - 2e-6, true}, {1, 0.9 + 5e-7, false}, {1, 0.9 + 2e-6, true},
      {2, 1.1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", scale " << c.scale);
    orvanta_sim::SensorErrors errors;
    errors.accScale[c.axis] = c.scale;
    const CallResult fit = Calibrate(Export::kBias, InputsOf(orvanta_sim::GenerateSixPoseRecording(PoseOptions(errors))));
    if (!c.ok) {
      EXPECT_EQ(fit.result, 0);
      ExpectUntouched(fit.record, "near a bound");
      continue;
    }
    ASSERT_EQ(fit.result, 1);
    EXPECT_NEAR(fit.record[3 + c.axis], c.scale, 1e-12);
  }
}

// Thresholds and recordings that fail the pipeline; null pointers and counts
// below 1 are the contract tests' (tests/robustness/export_contract_test.cpp).
TEST(CalibrationExports, FailedCallsLeaveTheRecordUntouched) {
  const Inputs in = InputsOf(BiasedRecording());
  struct Case {
    const char* what;
    Thresholds t;
  };
  // Builds each case from fresh defaults with a single change, so a failure can be put down to
  // that one threshold.
  auto with = [](auto change) {
    Thresholds t;
    change(t);
    return t;
  };
  // Some cases depend on the recording. A 3.5 s window needs 350 samples where a still phase has
  // 300. A period of 0.0001 s makes the window 10000 samples, more than the whole recording. A
  // maxScale of 1.01 excludes the true 1.02. In the +X pose the biases lean the reading by about
  // 0.36 / 9.71 = 0.037 rad, above 0.01 but below the default 0.1.
  const Case cases[] = {
      {"zero samplePeriod", with([](Thresholds& t) { t.samplePeriod = 0; })},
      {"negative samplePeriod", with([](Thresholds& t) { t.samplePeriod = -0.01; })},
      {"NaN samplePeriod", with([](Thresholds& t) { t.samplePeriod = kNaN; })},
      {"infinite windowDuration", with([](Thresholds& t) { t.windowDuration = kInf; })},
      {"zero windowDuration", with([](Thresholds& t) { t.windowDuration = 0; })},
      {"windowDuration = samplePeriod (N = 1)", with([](Thresholds& t) { t.windowDuration = 0.01; })},
      {"zero stepDuration", with([](Thresholds& t) { t.stepDuration = 0; })},
      {"stepDuration rounding to S = 0", with([](Thresholds& t) { t.stepDuration = 0.004; })},
      {"NaN stepDuration", with([](Thresholds& t) { t.stepDuration = kNaN; })},
      {"infinite stepDuration", with([](Thresholds& t) { t.stepDuration = kInf; })},
      {"zero maxTiltAngle", with([](Thresholds& t) { t.maxTiltAngle = 0; })},
      {"NaN maxTiltAngle", with([](Thresholds& t) { t.maxTiltAngle = kNaN; })},
      {"negative maxVariance", with([](Thresholds& t) { t.maxVariance = -1e-9; })},
      {"infinite maxVariance", with([](Thresholds& t) { t.maxVariance = kInf; })},
      {"zero gravity", with([](Thresholds& t) { t.gravity = 0; })},
      {"NaN gravity", with([](Thresholds& t) { t.gravity = kNaN; })},
      {"zero minScale", with([](Thresholds& t) { t.minScale = 0; })},
      {"minScale > maxScale", with([](Thresholds& t) { t.minScale = 1.2; })},
      {"infinite maxScale", with([](Thresholds& t) { t.maxScale = kInf; })},
      {"maxTiltAngle below the tilt of the biased readings", with([](Thresholds& t) { t.maxTiltAngle = 0.01; })},
      {"windowDuration longer than every still phase", with([](Thresholds& t) { t.windowDuration = 3.5; })},
      {"scales out of bounds", with([](Thresholds& t) { t.maxScale = 1.01; })},
      {"recording shorter than a window", with([](Thresholds& t) { t.samplePeriod = 0.0001; })},
  };
  for (Export e : kAllExports) {
    // The unchanged thresholds must succeed on the same input first, otherwise the failures below
    // would prove nothing about the changed value.
    ASSERT_EQ(Calibrate(e, in).result, 1) << Name(e);
    for (const Case& c : cases) {
      const CallResult r = Calibrate(e, in, c.t);
      EXPECT_EQ(r.result, 0) << Name(e) << ": " << c.what;
      ExpectUntouched(r.record, std::string(Name(e)) + ": " + c.what);
    }
  }

  orvanta_sim::SixPoseOptions fivePoses;
  // Pose 5 is left out, so one axis direction has no still window and the fit has too little to
  // work with.
  fivePoses.poses = {0, 1, 2, 3, 4};
  const CallResult r = Calibrate(Export::kIMU, InputsOf(orvanta_sim::GenerateSixPoseRecording(fivePoses)));
  EXPECT_EQ(r.result, 0);
  ExpectUntouched(r.record, "five poses");

  // -Y wobbles by +-0.2 on z in its whole still phase: its quietest window
  // has a z variance of about 0.04.
  orvanta_sim::Recording wobbly = orvanta_sim::GenerateSixPoseRecording(PoseOptions({}));
  const orvanta_sim::StillPhase& last = wobbly.stillPhases.back();
  ASSERT_EQ(last.pose, 3);
  // Alternating signs cancel in the mean over an even window, so the pose keeps its direction and
  // only the variance rises, to 0.2 squared = 0.04. That is above the default limit of 0.01.
  for (std::size_t i = last.start; i < last.start + last.count; ++i) wobbly.acc[i].z() = i % 2 ? 0.2 : -0.2;
  const CallResult noisy = Calibrate(Export::kIMU, InputsOf(wobbly));
  EXPECT_EQ(noisy.result, 0);
  ExpectUntouched(noisy.record, "a pose above maxVariance");
  Thresholds looser;
  looser.maxVariance = 0.05;
  // The same data passes once the limit of 0.05 lies above 0.04, which shows that the variance
  // alone caused the failure above.
  EXPECT_EQ(Calibrate(Export::kIMU, InputsOf(wobbly), looser).result, 1);

  // Perfect data within bounds [1, 1]: the Jacobian's probes at 1 +- 1e-6
  // leave them.
  Thresholds unitBounds;
  unitBounds.minScale = unitBounds.maxScale = 1.0;
  const CallResult pinned = Calibrate(Export::kIMU, InputsOf(orvanta_sim::GenerateSixPoseRecording(PoseOptions({}))),
                                      unitBounds);
  EXPECT_EQ(pinned.result, 0);
  ExpectUntouched(pinned.record, "minScale = maxScale = 1");
}

// ---- A real recording ----

// The recording's rows as signed counts: raw counts minus mid-scale 32768.
bool LoadCenteredCounts(const std::filesystem::path& path, std::vector<double>& rows) {
  // Appends to rows, six values per sample. A line with too few columns, a blank one included,
  // returns false and leaves the rows read so far in place, so callers must check the result
  // before using them.
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return false;  // header
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, field, ',');  // time
    for (int column = 0; column < 6; ++column) {
      if (!std::getline(fields, field, ',')) return false;
      // Subtracting mid-scale makes readings signed about zero. std::stod throws on text that is
      // not a number, so such a field ends the test with an exception, not with a false return.
      rows.push_back(std::stod(field) - 32768.0);
    }
  }
  return !rows.empty();
}

TEST(CalibrationExports, RealSixPoseRecordingInRawCounts) {
  const std::filesystem::path path = std::filesystem::path(ORVANTA_DATA_DIR) / "calib-sixpose-rawcounts.csv";
  ORVANTA_REQUIRE_DATA(std::filesystem::exists(path), "recording not found: " << path);
  std::vector<double> rows;
  ASSERT_TRUE(LoadCenteredCounts(path, rows));
  const auto count = static_cast<int32_t>(rows.size() / 6);
  // Pins the length, so a truncated or replaced file is reported here and not as a puzzling
  // mismatch in the fit.
  ASSERT_EQ(count, 51175);

  std::array<double, 12> record;
  record.fill(kSentinel);
  // Readings are in counts and gravity in m/s^2, so the scale bounds are in m/s^2 per count and
  // gravity spans about 9.80665 / 0.0024 = 4070 counts. The variance limit of 50 is in counts
  // squared. The tilt limit is wider than the default because the biases are large: about 640
  // counts across the X axis lean a reading by roughly 0.16 rad.
  ASSERT_EQ(GetIMUCalibrationParameters6(rows.data(), count, 0.01, 1.0, 0.5, 0.3, 50.0, kG, 0.002, 0.003,
                                         record.data()),
            1);
  // The published fit, to its printed digits: biases in counts, scales in
  // m/s^2 per count.
  const double expected[9] = {354.9419, 504.7759, -395.9254, 0.00240969, 0.00242294,
                              0.00241403, 3.6667, -317.0767, -257.6433};
  for (int k = 0; k < 9; ++k) {
    // Half a unit in the last printed place: scales are given to eight decimals, biases to four.
    const double halfDigit = (k >= 3 && k < 6) ? 0.5e-8 : 0.5e-4;
    EXPECT_NEAR(record[k], expected[k], halfDigit) << "value " << k;
  }
  for (int k = 9; k < 12; ++k) EXPECT_EQ(record[k], 1.0);
}

// ---- Applying calibrations ----

std::vector<double> Apply(const std::vector<double>& samples, const double* calibration, int32_t* result) {
  // The sentinel fill lets callers see which values were written. The count passed on is in
  // samples of three, so the length of samples should be a multiple of 3.
  std::vector<double> out(samples.size(), kSentinel);
  *result = ApplyCalibration(samples.data(), static_cast<int32_t>(samples.size() / 3), calibration, out.data());
  return out;
}

// columns is the row width and calibrationCount the number of doubles in the record. They are
// passed separately so that tests can pair them freely.
std::vector<double> ApplyIMU(const std::vector<double>& samples, int32_t columns, const double* calibration,
                             int32_t calibrationCount, int32_t* result) {
  std::vector<double> out(samples.size(), kSentinel);
  *result = ApplyIMUCalibration(samples.data(), static_cast<int32_t>(samples.size() / columns), columns,
                                calibration, calibrationCount, out.data());
  return out;
}

TEST(ApplyCalibration, CorrectsEachSampleAndZeroesNonFiniteOnes) {
  const double identity[6] = {0, 0, 0, 1, 1, 1};
  const double doubling[6] = {1, 1, 1, 2, 2, 2};
  // Four samples of three. The second carries a subnormal and a negative zero, the third a NaN and
  // the last an infinity.
  const std::vector<double> samples = {1, 2, 3, -4.5, 1e-310, -0.0, 5, kNaN, 6, 7, 8, -kInf};
  int32_t result = 0;

  std::vector<double> out = Apply(samples, identity, &result);
  EXPECT_EQ(result, 1);
  // With zero bias and unit scale the correction must return its input bit for bit, so the
  // subnormal may not be flushed and -0.0 must keep its sign.
  for (int k : {0, 1, 2, 3, 4, 5}) EXPECT_SAME_BITS(out[k], samples[k]);
  for (int k = 6; k < 12; ++k) EXPECT_SAME_BITS(out[k], 0.0);  // both non-finite samples

  out = Apply(samples, doubling, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 3), (std::vector<double>{0, 2, 4}));

  // Per axis, (raw - bias) x scale, the sign of a zero included.
  const double mixed[6] = {0.5, -1, 3, 4, 0.5, -1};
  out = Apply({1, 2, 3}, mixed, &result);
  EXPECT_EQ(result, 1);
  // (1 - 0.5) x 4 = 2, (2 + 1) x 0.5 = 1.5 and (3 - 3) x -1 = -0.0. The last needs a bit
  // comparison because EXPECT_EQ treats both zeros as equal.
  for (int k = 0; k < 3; ++k) EXPECT_SAME_BITS(out[k], (std::array<double, 3>{2, 1.5, -0.0})[k]);

  // A non-finite record is accepted: every sample becomes (0, 0, 0).
  for (int k = 0; k < 6; ++k) {
    double record[6] = {1, 1, 1, 2, 2, 2};
    // Even positions get NaN and odd ones infinity, so both kinds are tried among the biases and
    // among the scales. A single bad value spoils one axis of each sample, and the whole sample is
    // then zeroed.
    record[k] = k % 2 ? kInf : kNaN;
    out = Apply(samples, record, &result);
    EXPECT_EQ(result, 1) << "value " << k;
    for (double v : out) EXPECT_SAME_BITS(v, 0.0);
    // The 3-column path of ApplyIMUCalibration does exactly the same.
    out = ApplyIMU(samples, 3, record, 6, &result);
    EXPECT_EQ(result, 1) << "value " << k;
    for (double v : out) EXPECT_SAME_BITS(v, 0.0);
  }
}

// Null pointers, counts and aliasing in general: the contract tests
// (tests/robustness/export_contract_test.cpp).
TEST(ApplyCalibration, OneSampleAndAliasedOutputs) {
  const double record[6] = {1, 1, 1, 2, 2, 2};
  std::vector<double> samples = {1, 2, 3, 4, 5, 6};
  std::vector<double> out(6, kSentinel);
  // count = 1 touches exactly three values.
  EXPECT_EQ(ApplyCalibration(samples.data(), 1, record, out.data()), 1);
  EXPECT_EQ(out, (std::vector<double>{0, 2, 4, kSentinel, kSentinel, kSentinel}));

  // Output over input works only if a sample is read before its own slots are written and later
  // samples are left alone until their turn.
  EXPECT_EQ(ApplyCalibration(samples.data(), 2, record, samples.data()), 1);
  EXPECT_EQ(samples, (std::vector<double>{0, 2, 4, 6, 8, 10}));

  std::vector<double> rows = {1, 2, 3, 4, 5, 6};
  const double imuRecord[12] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 0.5, 0.5, 0.5};
  EXPECT_EQ(ApplyIMUCalibration(rows.data(), 1, 6, imuRecord, 12, rows.data()), 1);
  EXPECT_EQ(rows, (std::vector<double>{0, 2, 4, 0, 0.5, 1}));
}

TEST(ApplyIMUCalibration, RowsUseTheRecordHalvesAndZeroOnlyTheNonFiniteHalf) {
  const double record[12] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 0.5, 0.5, 0.5};
  // The second row has its bad value in the accelerometer half and the third in the gyroscope
  // half, so each half is seen zeroed while the other is still corrected.
  const std::vector<double> rows = {1, 2, 3, 4, 5, 6,  //
                                    kNaN, 2, 3, 4, 5, 6, 1, 2, 3, 4, kInf, 6};
  int32_t result = 0;
  const std::vector<double> out = ApplyIMU(rows, 6, record, 12, &result);
  EXPECT_EQ(result, 1);
  const std::vector<double> expected = {0, 2, 4, 0, 0.5, 1,  //
                                        0, 0, 0, 0, 0.5, 1, 0, 2, 4, 0, 0, 0};
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_SAME_BITS(out[k], expected[k]) << "value " << k;

  // Unlike the 3-column path, a non-finite value in the record fails.
  for (int k = 0; k < 12; ++k) {
    double bad[12];
    std::copy(record, record + 12, bad);
    bad[k] = kNaN;
    // A record with a NaN is refused before any output is written, even for rows that are
    // themselves finite.
    const std::vector<double> untouched = ApplyIMU(rows, 6, bad, 12, &result);
    EXPECT_EQ(result, 0) << "value " << k;
    for (double v : untouched) EXPECT_EQ(v, kSentinel) << "value " << k;
  }
}

TEST(ApplyIMUCalibration, OnlyMatchingColumnsAndRecordSizesAreAccepted) {
  const double record[12] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 0.5, 0.5, 0.5};
  const std::vector<double> samples(12, 3.0);
  // The pairs that work elsewhere in these tests are 3 columns with 6 values and 6 columns with
  // 12. The list holds swapped pairs, the nine-value record size, and zero and negative widths.
  const std::pair<int32_t, int32_t> invalid[] = {{6, 6}, {3, 12}, {4, 6}, {6, 9}, {3, 9}, {0, 0}, {-3, 6}};
  for (const auto& [columns, calibrationCount] : invalid) {
    std::vector<double> out(samples.size(), kSentinel);
    EXPECT_EQ(ApplyIMUCalibration(samples.data(), 2, columns, record, calibrationCount, out.data()), 0)
        << columns << " columns, " << calibrationCount << " values";
    for (double v : out) EXPECT_EQ(v, kSentinel);
  }
}

TEST(CalibrationExports, CalibrateThenApplyPutsEveryStillReadingOnTheGravitySphere) {
  const orvanta_sim::Recording recording = BiasedRecording();
  const Inputs in = InputsOf(recording);
  const CallResult imu = Calibrate(Export::kIMU6, in);
  const CallResult bias = Calibrate(Export::kBias, in);
  ASSERT_EQ(imu.result, 1);
  ASSERT_EQ(bias.result, 1);

  int32_t result = 0;
  // The twelve-value record corrects both halves of a row, whereas the nine-value record is used
  // below for the accelerometer alone.
  const std::vector<double> rows = ApplyIMU(in.rows, 6, imu.record.data(), 12, &result);
  ASSERT_EQ(result, 1);
  // The bias record's first six values are the accelerometer's record.
  const std::vector<double> acc = Apply(in.acc, bias.record.data(), &result);
  ASSERT_EQ(result, 1);

  std::size_t stillSamples = 0;
  for (const orvanta_sim::StillPhase& phase : recording.stillPhases) {
    for (std::size_t i = phase.start; i < phase.start + phase.count; ++i, ++stillSamples) {
      const double* row = &rows[6 * i];
      // Only the length is checked, so the test holds for every pose. It covers still samples
      // because during a turn the gyroscope also reads the rotation.
      EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), kG, 1e-12) << "sample " << i;
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(row[3 + axis], 0.0, 1e-15) << "sample " << i;
        // The six-column and three-column paths must agree to the last bit, which also relies on
        // both calibrations having produced identical values.
        EXPECT_SAME_BITS(acc[3 * i + axis], row[axis]);
      }
    }
  }
  // Six poses of 3 s at 10 ms give 300 samples each. Without this count, an empty list of still
  // phases would let the loop pass with nothing checked.
  EXPECT_EQ(stillSamples, 6u * 300u);
}

}  // namespace
