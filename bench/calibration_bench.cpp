// The six-position calibration on simulated recordings of n samples at
// 100 Hz, with a one-second window and scan steps of 1 and 50 samples, warm
// and cold, with the heap peak of one call.
#include <malloc.h>

#include <vector>

#include "bench_common.h"
#include "heap_peak.h"
#include "orvanta.h"

namespace orvanta_bench {
namespace {

// At 100 Hz this window spans 100 samples.
constexpr double kWindowDuration = 1.0;  // s
constexpr double kMaxTiltAngle = 0.1;    // rad
constexpr double kMaxVariance = 0.01;    // (m/s^2)^2
// The range brackets the scale errors that SixPose simulates, 0.98 to 1.02.
constexpr double kMinScale = 0.9, kMaxScale = 1.1;

// Writes over a buffer larger than the last-level cache, so that a call
// after it finds none of its input or of its own memory cached.
void EvictCaches() {
  static std::vector<double> buffer(std::size_t{64} << 17);  // 64 MiB
  for (double& v : buffer) v += 1.0;
  benchmark::DoNotOptimize(buffer.data());
}

// Warm: the calls follow one another on the same recording. Cold: before
// each call the caches are evicted and the allocator gives back the memory it
// holds free (malloc_trim), so that every call starts as the first one of a
// process does. Both report the heap peak of one call (peak_bytes).
template <class Call>
void Calibration(const std::string& name, int step, bool cold, Call call) {
  RegisterPerSample(
      "Calibration/" + name + "/step:" + std::to_string(step) + (cold ? "/cold" : ""),
      [step, cold, call](benchmark::State& state) {
        const std::size_t n = SamplesOf(state);
        const SixPoseArrays& in = SixPose(n);
        auto once = [&](double* out) { return call(in, static_cast<int32_t>(n), step * kSamplePeriod, out) == 1; };
        std::vector<double> out(12, 0.0);
        if (!cold) {
          MeasureCalls(state, 12, once);
        } else {
          for (auto _ : state) {
            state.PauseTiming();
            EvictCaches();
            malloc_trim(0);
            state.ResumeTiming();
            if (!once(out.data())) {
              state.SkipWithError("an export returned 0");
              break;
            }
          }
          state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
        }
        state.counters["peak_bytes"] = static_cast<double>(HeapPeakOf([&] { once(out.data()); }));
      },
      kCalibrationSizes);
}

const bool registered = [] {
  for (int step : {1, 50}) {
    for (bool cold : {false, true}) {
      Calibration("GetIMUCalibrationParameters", step, cold,
                  [](const SixPoseArrays& in, int32_t n, double stepDuration, double* out) {
                    return GetIMUCalibrationParameters(in.acc.data(), in.gyro.data(), n, kSamplePeriod,
                                                       kWindowDuration, stepDuration, kMaxTiltAngle, kMaxVariance,
                                                       kGravity, kMinScale, kMaxScale, out);
                  });
      Calibration("GetIMUCalibrationParameters6", step, cold,
                  [](const SixPoseArrays& in, int32_t n, double stepDuration, double* out) {
                    return GetIMUCalibrationParameters6(in.rows.data(), n, kSamplePeriod, kWindowDuration,
                                                        stepDuration, kMaxTiltAngle, kMaxVariance, kGravity,
                                                        kMinScale, kMaxScale, out);
                  });
    }
  }
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
