// The window statistics, the stillness test and the application of
// calibration records, over n samples.
#include "bench_common.h"
#include "orvanta.h"

namespace orvanta_bench {
namespace {

// Thresholds loose enough for every window to pass, so that the stillness
// test runs all of its passes.
constexpr double kLooseVariance = 1e6;
constexpr double kMinNorm = 1.0, kMaxNorm = 100.0;  // m/s^2

// A window export over n samples of a moving sensor; its output holds
// outFixed doubles, or outStride per sample.
template <class Call>
void Window(const std::string& name, std::size_t outFixed, std::size_t outStride, Call call) {
  RegisterPerSample("Stat/" + name, [outFixed, outStride, call](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const MotionArrays& in = Motion(n);
    MeasureCalls(state, outFixed + outStride * n,
                 [&](double* out) { return call(in, static_cast<int32_t>(n), out) == 1; });
  });
}

const bool registered = [] {
  Window("GetMeanVector3", 3, 0,
         [](const MotionArrays& in, int32_t n, double* out) { return GetMeanVector3(in.acc.data(), n, out); });
  Window("GetVarianceVector3", 3, 0,
         [](const MotionArrays& in, int32_t n, double* out) { return GetVarianceVector3(in.acc.data(), n, out); });
  Window("GetMeanNorm", 1, 0,
         [](const MotionArrays& in, int32_t n, double* out) { return GetMeanNorm(in.acc.data(), n, out); });
  Window("IsStableAccWindow", 0, 0, [](const MotionArrays& in, int32_t n, double*) {
    int32_t stable = 0;
    const int32_t ok = IsStableAccWindow(in.acc.data(), n, kLooseVariance, kMinNorm, kMaxNorm, &stable);
    return ok == 1 && stable == 1 ? 1 : 0;
  });
  Window("GetInitialQuaternionFromAcc", 4, 0, [](const MotionArrays& in, int32_t n, double* out) {
    return GetInitialQuaternionFromAcc(in.acc.data(), n, kLooseVariance, kMinNorm, kMaxNorm, out);
  });
  Window("ApplyCalibration", 0, 3, [](const MotionArrays& in, int32_t n, double* out) {
    return ApplyCalibration(in.acc.data(), n, kCalibration6, out);
  });
  Window("ApplyIMUCalibration/columns:3", 0, 3, [](const MotionArrays& in, int32_t n, double* out) {
    return ApplyIMUCalibration(in.acc.data(), n, 3, kCalibration6, 6, out);
  });
  RegisterPerSample("Stat/ApplyIMUCalibration/columns:6", [](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const SixPoseArrays& in = SixPose(n);
    MeasureCalls(state, 6 * n, [&](double* out) {
      return ApplyIMUCalibration(in.rows.data(), static_cast<int32_t>(n), 6, kCalibration12, 12, out) == 1;
    });
  });
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
