// The attitude propagation exports: the eight series over a whole recording,
// and the single steps called once per sample. A quaternion step continues
// from the previous sample's output, as a user propagating sample by sample
// calls it; a yaw/pitch/roll step starts from the true attitude of its
// sample.
#include "bench_common.h"
#include "orvanta.h"

namespace orvanta_bench {
namespace {

// Samples are interleaved, so sample i starts at element 3 * i: sample 2 begins at gyro[6], and
// g[0], g[1], g[2] are its three axes.
const double* Gyro(const MotionArrays& in, std::size_t i) { return in.gyro.data() + 3 * i; }
const double* Acc(const MotionArrays& in, std::size_t i) { return in.acc.data() + 3 * i; }

// The attitude the step of sample i continues from: the previous output.
const double* Previous(const MotionArrays& in, std::size_t i, const double* out) { return i == 0 ? in.start : out - 4; }

// The initialiser runs before main, which puts these benchmarks on the list before
// RunSpecifiedBenchmarks walks it; the bool is just a place to hang the call. The number after
// each name is the doubles written per sample and sizes the output buffer, so it has to match the
// export: 4 for a quaternion, 3 for angles.
const bool registered = [] {
  // ---- Series ----
  Series("UpdateQuaternionSeriesByGyro", 4, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateQuaternionSeriesByGyro(in.start, in.gyro.data(), n, kMotionPeriod, out);
  });
  Series("UpdateQuaternionSeriesByGyroRK4", 4, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateQuaternionSeriesByGyroRK4(in.start, in.gyro.data(), n, kMotionPeriod, out);
  });
  Series("UpdateYawPitchRollSeriesByGyro", 3, [](const MotionArrays& in, int32_t n, double* out) {
    // The state handed in is still a four-element quaternion; just the output is in angles.
    return UpdateYawPitchRollSeriesByGyro(in.start, in.gyro.data(), n, kMotionPeriod, out);
  });
  Series("UpdateYawPitchRollSeriesByGyroRK4", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateYawPitchRollSeriesByGyroRK4(in.start, in.gyro.data(), n, kMotionPeriod, out);
  });
  Series("UpdateQuaternionSeriesByMahony", 4, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateQuaternionSeriesByMahony(in.start, in.gyro.data(), in.acc.data(), n, kMotionPeriod, kKp, kKi, kGravity,
                                          out);
  });
  Series("UpdateYawPitchRollSeriesByMahony", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateYawPitchRollSeriesByMahony(in.start, in.gyro.data(), in.acc.data(), n, kMotionPeriod, kKp, kKi,
                                            kGravity, out);
  });
  Series("UpdateQuaternionSeriesByMahonyAdaptive", 4, [](const MotionArrays& in, int32_t n, double* out) {
    // The four band limits are plain doubles, so a swapped pair would still compile. Their order
    // is inner high, outer high, inner low, outer low: about 10.30, 14.71, 9.32 and 4.90 m/s^2.
    return UpdateQuaternionSeriesByMahonyAdaptive(in.start, in.gyro.data(), in.acc.data(), n, kMotionPeriod, kKp,
                                                  kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kKi, kGravity,
                                                  out);
  });
  Series("UpdateYawPitchRollSeriesByMahonyAdaptive", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return UpdateYawPitchRollSeriesByMahonyAdaptive(in.start, in.gyro.data(), in.acc.data(), n, kMotionPeriod, kKp,
                                                    kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kKi, kGravity,
                                                    out);
  });

  // ---- Single steps in a loop ----
  Single("UpdateQuaternionByGyro", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    const double* g = Gyro(in, i);
    // Single passes out already moved to the slot of sample i, so out - 4 is the quaternion of
    // sample i - 1; this holds because the stride is 4. Sample 0 takes in.start, which also
    // restarts the chain on each benchmark iteration.
    return UpdateQuaternionByGyro(Previous(in, i, out), g[0], g[1], g[2], kMotionPeriod, out);
  });
  Single("UpdateQuaternionByGyroRK4", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    const double* g = Gyro(in, i);
    return UpdateQuaternionByGyroRK4(Previous(in, i, out), g[0], g[1], g[2], kMotionPeriod, out);
  });
  Single("UpdateQuaternionByMahony", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    const double *g = Gyro(in, i), *a = Acc(in, i);
    // This step takes kKp without kKi, while the series version and the adaptive step take both
    // gains.
    return UpdateQuaternionByMahony(Previous(in, i, out), g[0], g[1], g[2], a[0], a[1], a[2], kMotionPeriod, kKp,
                                    kGravity, out);
  });
  Single("UpdateYawPitchRollByMahony", 3, [](const MotionArrays& in, std::size_t i, double* out) {
    const double *g = Gyro(in, i), *a = Acc(in, i);
    // Three angles cannot serve as the next starting quaternion, so nothing is fed back from out;
    // the sample's own attitude is read at 4 * i.
    return UpdateYawPitchRollByMahony(in.attitudes.data() + 4 * i, g[0], g[1], g[2], a[0], a[1], a[2], kMotionPeriod,
                                      kKp, kGravity, out);
  });
  Single("UpdateQuaternionByMahonyAdaptive", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    const double *g = Gyro(in, i), *a = Acc(in, i);
    return UpdateQuaternionByMahonyAdaptive(Previous(in, i, out), g[0], g[1], g[2], a[0], a[1], a[2], kMotionPeriod,
                                            kKp, kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kKi, kGravity,
                                            out);
  });
  Single("UpdateYawPitchRollByMahonyAdaptive", 3, [](const MotionArrays& in, std::size_t i, double* out) {
    const double *g = Gyro(in, i), *a = Acc(in, i);
    return UpdateYawPitchRollByMahonyAdaptive(in.attitudes.data() + 4 * i, g[0], g[1], g[2], a[0], a[1], a[2],
                                              kMotionPeriod, kKp, kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow,
                                              kKi, kGravity, out);
  });
  Single("ComputeAdaptiveKp", 1, [](const MotionArrays& in, std::size_t i, double* out) {
    // The formula leaves kGravity where it is and magnifies the distance from it four times. A z
    // value of 10.3 gives 41.2 - 29.42 = 11.78, between the inner and outer high limits; 9.0 gives
    // 6.58, between the two low ones. A deviation of kGravity / 8, about 1.23, already reaches an
    // outer limit.
    const double* a = Acc(in, i);
    // A norm that sweeps through every band of the gain law.
    const double norm = 4.0 * a[2] - 3.0 * kGravity;
    return ComputeAdaptiveKp(norm, kKp, kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kGravity, out);
  });
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
