/*
 * Runs the calibration as a chain that stops at the first failure: thresholds and window counts
 * are checked, the accelerometer samples alone pick one still window per pose, and both sensors
 * are averaged over those same windows. The accelerometer means then feed the least-squares fit,
 * while the gyroscope means are simply averaged into a bias. The caller's outputs hold the
 * identity until every stage has passed, so a failure never leaves a partial result.
 */
#include "calibration/six_position_calibration.h"

#include <array>
#include <cstdint>

#include "calibration/calibration_model.h"
#include "calibration/pose_segmentation.h"
#include "interface/finite.h"
#include "statics/window_statistics.h"

namespace orvanta {

namespace {

// Both sensors averaged over the chosen window of each pose.
struct PoseAverages {
  PoseMeans accelerometer;
  PoseMeans gyroscope;
};

bool AverageChosenWindows(const SampleArray& accSamples, const SampleArray& gyroSamples,
                          const std::array<std::int32_t, kPoseCount>& start, std::int32_t windowLength,
                          PoseAverages& averages) {
  // Each sensor needs its own chunk. Starts come in pose order, not time order, so a chunk may be
  // reloaded backwards: with N = 100 in a recording of 5000, start 1000 loads samples 1000 to
  // 1799, start 1500 is served from it at index 500, and start 900 loads anew.
  WindowChunks<SampleArray> accWindows(accSamples, static_cast<std::size_t>(windowLength));
  WindowChunks<SampleArray> gyroWindows(gyroSamples, static_cast<std::size_t>(windowLength));
  auto windowMean = [&](WindowChunks<SampleArray>& windows, std::int32_t windowStart) {
    const std::int32_t first = windows.WindowAt(static_cast<std::size_t>(windowStart));
    return ComputeRangeMeanVector3(windows.chunk(), first, windowLength);
  };
  for (std::int32_t k = 0; k < kPoseCount; ++k) {
    const auto pose = static_cast<std::size_t>(k);
    averages.accelerometer[pose] = windowMean(accWindows, start[pose]);
    averages.gyroscope[pose] = windowMean(gyroWindows, start[pose]);
    // The pose search looks at accelerometer samples only, so this is the first test that
    // gyroscope data goes through.
    if (!IsFiniteSample(averages.accelerometer[pose]) || !IsFiniteSample(averages.gyroscope[pose])) return false;
  }
  return true;
}

bool FitAccelerometer(const PoseMeans& poseMeans, double gravity, double minScale, double maxScale,
                      Eigen::VectorXd& parameters) {
  // Also sizes `parameters` to the 6 entries the residual insists on. For x readings of 9.9 and
  // -9.7 with gravity 9.8, the start is bias 0.1 and scale 19.6 / 19.6 = 1.
  if (!InitialCalibrationGuess(poseMeans, gravity, minScale, maxScale, parameters)) return false;
  CalibrationResidualData data;
  data.poseMeans.assign(poseMeans.begin(), poseMeans.end());
  data.gravity = gravity;
  data.minScale = minScale;
  data.maxScale = maxScale;
  // A run ended by the iteration limit counts as success: the report is not
  // needed.
  const SolverOptions options = CalibrationSolverOptions();
  // The solver gets a raw pointer to the local `data`, which must stay alive and unchanged until
  // the call returns.
  if (!SolveLeastSquares(CalibrationResidual, &data, parameters, static_cast<std::int32_t>(data.poseMeans.size()),
                         options, nullptr)) {
    return false;
  }
  return ScalesWithinBounds(parameters, minScale, maxScale);
}

Eigen::Vector3d AverageOfPoses(const PoseMeans& means) {
  Eigen::Vector3d sum(0.0, 0.0, 0.0);
  for (const Eigen::Vector3d& m : means) sum = Eigen::Vector3d(sum.x() + m.x(), sum.y() + m.y(), sum.z() + m.z());
  // The divisor must match kPoseCount.
  return Eigen::Vector3d(sum.x() / 6.0, sum.y() / 6.0, sum.z() / 6.0);
}

}  // namespace

SolverOptions CalibrationSolverOptions() {
  SolverOptions options;
  options.maxIterations = 100;
  options.jacobianStep = 1e-6;
  options.initialDamping = 1e-3;
  options.dampingIncrease = 10.0;
  options.dampingDecrease = 0.3;
  options.stepTolerance = 1e-12;
  options.costTolerance = 1e-18;
  return options;
}

bool CalibrateSixPosition(const SensorRecording& recording, double samplePeriod, double windowDuration,
                          double stepDuration, double maxTiltAngle, double maxVariance, double gravity,
                          double minScale, double maxScale, Eigen::Vector3d& outAccBias,
                          Eigen::Vector3d& outAccScale, Eigen::Vector3d& outGyroBias) {
  outAccBias = Eigen::Vector3d(0.0, 0.0, 0.0);
  outAccScale = Eigen::Vector3d(1.0, 1.0, 1.0);
  outGyroBias = Eigen::Vector3d(0.0, 0.0, 0.0);
  // Must precede the counts, which divide by samplePeriod.
  if (!ArePoseSearchThresholdsValid(samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance) ||
      !AreFitThresholdsValid(gravity, minScale, maxScale)) {
    return false;
  }
  // The counts once, for the search and for the averages of its windows.
  const ScanCounts counts = ComputeScanCounts(samplePeriod, windowDuration, stepDuration);
  // Keeps the scan's unsigned `size - N` from wrapping. A period of 0.01, window of 1 and step of
  // 0.5 give N = 100 and S = 50, so 99 samples fail here.
  if (!ScanCountsFit(counts, recording.count)) return false;

  const SampleArray accSamples = recording.Accelerometer();
  std::array<double, 3 * kPoseCount> variance{};
  std::array<std::int32_t, kPoseCount> start{};
  // Success guarantees that no start is still -1, which the conversion to size_t during averaging
  // relies on.
  if (!FindStaticPoses(accSamples, counts, maxTiltAngle, maxVariance, variance.data(), start.data())) return false;
  PoseAverages averages;
  if (!AverageChosenWindows(accSamples, recording.Gyroscope(), start, counts.windowLength, averages)) return false;
  Eigen::VectorXd parameters;
  if (!FitAccelerometer(averages.accelerometer, gravity, minScale, maxScale, parameters)) return false;

  outAccBias = Eigen::Vector3d(parameters[0], parameters[1], parameters[2]);
  outAccScale = Eigen::Vector3d(parameters[3], parameters[4], parameters[5]);
  outGyroBias = AverageOfPoses(averages.gyroscope);
  return true;
}

}  // namespace orvanta
