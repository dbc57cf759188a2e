// The six-position calibration on simulated recordings of n samples at
// 100 Hz, with a one-second window and scan steps of 1 and 50 samples.
#include "bench_common.h"
#include "orvanta.h"

namespace orvanta_bench {
namespace {

// At 100 Hz this window spans 100 samples.
constexpr double kWindowDuration = 1.0;  // s
constexpr double kMaxTiltAngle = 0.1;    // rad
constexpr double kMaxVariance = 0.01;    // (m/s^2)^2
// The range brackets the scale errors that SixPose simulates, 0.98 to 1.02.
constexpr double kMinScale = 0.9, kMaxScale = 1.1;

template <class Call>
void Calibration(const std::string& name, int step, Call call) {
  // The step is part of the name so that the two registrations of one export stay distinct, as in
  // step:50/10000. The lambda copies step and call because it runs long after this function has
  // returned.
  RegisterPerSample(
      "Calibration/" + name + "/step:" + std::to_string(step),
      [step, call](benchmark::State& state) {
        const std::size_t n = SamplesOf(state);
        const SixPoseArrays& in = SixPose(n);
        // The output is 12 doubles whatever n is, unlike the per-sample series. The step is
        // counted in samples and passed in seconds: 50 becomes 0.5.
        MeasureCalls(state, 12,
                     [&](double* out) { return call(in, static_cast<int32_t>(n), step * kSamplePeriod, out) == 1; });
      },
      kCalibrationSizes);
}

const bool registered = [] {
  for (int step : {1, 50}) {
    Calibration("GetIMUCalibrationParameters", step,
                [](const SixPoseArrays& in, int32_t n, double stepDuration, double* out) {
                  return GetIMUCalibrationParameters(in.acc.data(), in.gyro.data(), n, kSamplePeriod, kWindowDuration,
                                                     stepDuration, kMaxTiltAngle, kMaxVariance, kGravity, kMinScale,
                                                     kMaxScale, out);
                });
    Calibration("GetIMUCalibrationParameters6", step,
                [](const SixPoseArrays& in, int32_t n, double stepDuration, double* out) {
                  // Same recording as above, but read from one array of six values per sample
                  // instead of two arrays of three.
                  return GetIMUCalibrationParameters6(in.rows.data(), n, kSamplePeriod, kWindowDuration, stepDuration,
                                                      kMaxTiltAngle, kMaxVariance, kGravity, kMinScale, kMaxScale, out);
                });
  }
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
