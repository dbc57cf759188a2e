// Every series export over lengths around and well past the block length of
// the streaming path (256 samples), against an independent result built from
// the single-sample exports: the output is computed in blocks, so this checks
// that nothing (attitude, integral error, calibration record) is lost between
// them. Outputs over an input are the contract tests' (the export table's
// long seeds, tests/robustness/export_contract_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "orvanta.h"
#include "support/test_math.h"

namespace {

// Both sides of each comparison must use this same step, and Make uses it as its time base, so
// sample i lies at t = i * 0.01 and 1000 samples span just under 10.
constexpr double kDt = 0.01;
// Fills the output array before the export runs. It is finite but far beyond any value the inputs
// can lead to, so an output double that was never written stands out in the comparison.
constexpr double kGuard = -7.25e300;

// What an input array holds, which decides its stride and its values.
enum class Kind { kQuaternion, kAngles, kRate, kAcceleration, kSamples, kRows };

// Doubles per sample. Angles, rates, accelerations and samples all share the default of 3; a new
// kind with another width needs its own case, since Make and the table rely on this stride.
int StrideOf(Kind kind) {
  switch (kind) {
    case Kind::kQuaternion:
      return 4;
    case Kind::kRows:
      return 6;
    default:
      return 3;
  }
}

// A deterministic sequence of doubles in [-1, 1).
struct Noise {
  // The seed must not be zero: the shifts and xors in Next would then yield zero forever. Each new
  // Noise starts here, so a failing case repeats exactly.
  std::uint64_t s = 0x2545f4914f6cdd1dULL;
  double Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // The shift keeps 53 bits, which a double holds exactly. Scaling by 2^-52 gives [0, 2) and the
    // subtraction moves that to [-1, 1); for example 2^52 becomes 1.0 and then 0.0.
    return static_cast<double>(s >> 11) * 0x1.0p-52 - 1.0;
  }
};

// Values that move: rates that turn the attitude by tens of degrees over a
// few hundred samples, accelerations whose norms cross every band of the
// adaptive gain, unnormalised quaternions.
std::vector<double> Make(Kind kind, int n, Noise& noise) {
  // The product is formed in int before the cast, which is ample here: the largest request is 6 *
  // 1000 doubles.
  std::vector<double> v(static_cast<std::size_t>(StrideOf(kind) * n));
  for (int i = 0; i < n; ++i) {
    double* p = v.data() + StrideOf(kind) * i;
    const double t = i * kDt;
    switch (kind) {
      case Kind::kQuaternion:
        // Each component lies in [-2, 2), so the norm differs from sample to sample and the
        // exports meet lengths both below and above 1.
        for (int k = 0; k < 4; ++k) p[k] = 2.0 * noise.Next();
        break;
      case Kind::kAngles:
        p[0] = std::numbers::pi * noise.Next();
        // The middle angle stays within 1.5 radians, just short of a quarter turn (about 1.5708),
        // while the outer two cover the full circle.
        p[1] = 1.5 * noise.Next();
        p[2] = std::numbers::pi * noise.Next();
        break;
      case Kind::kRate:
        p[0] = 0.8 * std::sin(1.3 * t) + 0.05 * noise.Next();
        p[1] = 0.5 * std::cos(0.7 * t) + 0.05 * noise.Next();
        // The constant part makes the attitude drift steadily about this axis: 0.3 * 2.55 is about
        // 0.77 radians after 255 samples, so a state reset at a block edge gives clearly different
        // results.
        p[2] = 0.3 + 0.05 * noise.Next();
        break;
      case Kind::kAcceleration:
        p[0] = 2.0 * std::sin(0.9 * t) + 0.3 * noise.Next();
        p[1] = 1.5 * std::cos(1.1 * t) + 0.3 * noise.Next();
        // The factor on gravity climbs to 1.6 near i = 393 and falls to about 0.55 by the end of
        // 1000 samples. The lengths near 256 see only the climb, to about 1.5.
        p[2] = 9.80665 * (1.0 + 0.6 * std::sin(0.4 * t)) + 0.3 * noise.Next();
        break;
      case Kind::kSamples:
      case Kind::kRows:
        for (int k = 0; k < StrideOf(kind); ++k) p[k] = 20.0 * noise.Next();
        break;
    }
  }
  return v;
}

using Inputs = std::vector<const double*>;

// One row of the table. The order of inputs fixes the positions in Inputs, so call and reference
// must both read in[0] and in[1] in that order.
struct SeriesExport {
  const char* name;
  std::vector<Kind> inputs;
  // Doubles written per sample: 4 for quaternions, 3 for angles and vectors, 6 for rows. It sizes
  // the output and places the guards, so a wrong value here breaks both.
  int outStride;
  std::function<int32_t(const Inputs&, int32_t, double*)> call;
  // The expected output from single-sample exports, or for state that no
  // single-sample export takes (the integral error) from another series.
  std::function<void(const Inputs&, int32_t, double*)> reference;
  // Zero is not a very small tolerance but a switch to comparing bit patterns in
  // ExpectSeriesEqual.
  double tolerance;  // 0: bit for bit
};

const double kStart[4] = {0.5, 0.5, 0.5, 0.5};  // exactly unit: normalising it changes no bit
// Not a unit quaternion: its squared norm is 0.95. The series and single-sample forms must
// therefore treat an unnormalised reference in the same way, down to the last bit.
const double kReference[4] = {0.9, -0.1, 0.3, 0.2};
const double kVector[3] = {0.3, -1.2, 2.5};
const double kCalibration[6] = {0.1, -0.2, 0.05, 1.01, 0.98, 1.03};
const double kImuCalibration[12] = {0.1, -0.2, 0.05, 1.01, 0.98, 1.03, 0.01, 0.02, -0.03, 1.0, 0.99, 1.02};
constexpr double kKp = 1.5, kKi = -0.3, kGravity = 9.80665;
// The four bounds nest around gravity: about 4.90, 9.32, 10.30 and 14.71, with 9.80665 between the
// inner pair. They are passed inner high, outer high, inner low, outer low, and the series and
// step calls must keep that order.
constexpr double kKpMin = 0.05, kInnerHigh = 1.05 * kGravity, kOuterHigh = 1.5 * kGravity;
constexpr double kInnerLow = 0.95 * kGravity, kOuterLow = 0.5 * kGravity;

// Per-sample map: out_i = single(input_i...).
template <class Single>
std::function<void(const Inputs&, int32_t, double*)> EachSample(std::vector<int> strides, int outStride,
                                                                Single single) {
  // The captures are copies because the returned function is stored in the table and runs long
  // after this call has ended.
  return [strides, outStride, single](const Inputs& in, int32_t n, double* out) {
    for (int i = 0; i < n; ++i) {
      Inputs at;
      // Moves each input on by its own stride: with stride 4, sample 2 starts at double 8. The
      // single-sample call then finds its data at index 0.
      for (std::size_t k = 0; k < in.size(); ++k) at.push_back(in[k] + strides[k] * i);
      // A failed assertion leaves only this lambda, not the test. The rest of the expected output
      // stays at the zeros it was created with, so the comparison that follows runs as well.
      ASSERT_EQ(single(at, out + outStride * i), 1);
    }
  };
}

// A propagation continued sample after sample from kStart through a
// single-step export; angles, when asked, from each attitude.
template <class Step>
std::function<void(const Inputs&, int32_t, double*)> Propagated(bool angles, Step step) {
  return [angles, step](const Inputs& in, int32_t n, double* out) {
    // A local copy carries the attitude from step to step, starting where the series exports
    // start. It is never reset, so it shows what a series must give across block edges.
    double q[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
    for (int i = 0; i < n; ++i) {
      // The step writes to a separate array, so the reference does not depend on the export
      // accepting the same array as input and output.
      double next[4];
      ASSERT_EQ(step(q, in, i, next), 1);
      for (int k = 0; k < 4; ++k) q[k] = next[k];
      if (angles) {
        // The angles are only read off the attitude; the next step continues from the quaternion.
        // Continuing from converted angles would add rounding that the bit-for-bit rows could not
        // accept.
        ASSERT_EQ(GetYawPitchRoll(q, out + 3 * i), 1);
      } else {
        for (int k = 0; k < 4; ++k) out[4 * i + k] = q[k];
      }
    }
  };
}

// Gives the export the common signature that Propagated calls, picking sample i of the rates. The
// three step functions below do the same for their exports.
int32_t EulerStep(const double* q, const Inputs& in, int i, double* out) {
  const double* g = in[0] + 3 * i;
  return UpdateQuaternionByGyro(q, g[0], g[1], g[2], kDt, out);
}
int32_t Rk4Step(const double* q, const Inputs& in, int i, double* out) {
  const double* g = in[0] + 3 * i;
  return UpdateQuaternionByGyroRK4(q, g[0], g[1], g[2], kDt, out);
}
int32_t MahonyFixedStep(const double* q, const Inputs& in, int i, double* out) {
  // Rates come first and accelerations second, the order of the filter rows' input list. Swapping
  // the two would still compile, as both are arrays of three doubles per sample.
  const double *g = in[0] + 3 * i, *a = in[1] + 3 * i;
  return UpdateQuaternionByMahony(q, g[0], g[1], g[2], a[0], a[1], a[2], kDt, kKp, kGravity, out);
}
int32_t MahonyAdaptiveStep(const double* q, const Inputs& in, int i, double* out) {
  const double *g = in[0] + 3 * i, *a = in[1] + 3 * i;
  // The 0.0 after the bounds sits where the series call passes ki, so this step is a reference
  // only for the series run with ki = 0.
  return UpdateQuaternionByMahonyAdaptive(q, g[0], g[1], g[2], a[0], a[1], a[2], kDt, kKp, kKpMin, kInnerHigh,
                                          kOuterHigh, kInnerLow, kOuterLow, 0.0, kGravity, out);
}

// The filter series with ki = 0 match a loop of the single-step exports to
// rounding only: the step normalises the caller's attitude once more than the
// series does.
constexpr double kFilterTolerance = 1e-12;

// Builds the table anew on each call. Rows that need an exact match carry tolerance 0; those
// comparing a filter series with a loop of steps carry kFilterTolerance.
std::vector<SeriesExport> Exports() {
  using K = Kind;
  const std::vector<K> gyro = {K::kRate}, filter = {K::kRate, K::kAcceleration};
  // Binds the gain first and returns the call, so the same code serves the rows with ki = 0 and
  // those with kKi. The inner lambda copies ki, which is gone once the outer one returns.
  auto fixed = [](double ki) {
    return [ki](const Inputs& in, int32_t n, double* out) {
      return UpdateQuaternionSeriesByMahony(kStart, in[0], in[1], n, kDt, kKp, ki, kGravity, out);
    };
  };
  auto fixedAngles = [](double ki) {
    return [ki](const Inputs& in, int32_t n, double* out) {
      return UpdateYawPitchRollSeriesByMahony(kStart, in[0], in[1], n, kDt, kKp, ki, kGravity, out);
    };
  };
  auto adaptive = [](double ki) {
    return [ki](const Inputs& in, int32_t n, double* out) {
      return UpdateQuaternionSeriesByMahonyAdaptive(kStart, in[0], in[1], n, kDt, kKp, kKpMin, kInnerHigh,
                                                    kOuterHigh, kInnerLow, kOuterLow, ki, kGravity, out);
    };
  };
  auto adaptiveAngles = [](double ki) {
    return [ki](const Inputs& in, int32_t n, double* out) {
      return UpdateYawPitchRollSeriesByMahonyAdaptive(kStart, in[0], in[1], n, kDt, kKp, kKpMin, kInnerHigh,
                                                      kOuterHigh, kInnerLow, kOuterLow, ki, kGravity, out);
    };
  };
  return {
      {"GetQuaternionSeriesFromYawPitchRollSeries", {K::kAngles}, 4,
       [](const Inputs& in, int32_t n, double* out) { return GetQuaternionSeriesFromYawPitchRollSeries(in[0], n, out); },
       EachSample({3}, 4,
                  [](const Inputs& at, double* out) {
                    return GetQuaternionFromYawPitchRoll(at[0][0], at[0][1], at[0][2], out);
                  }),
       0},
      {"QuaternionSeriesRotateVector3", {K::kQuaternion}, 3,
       [](const Inputs& in, int32_t n, double* out) { return QuaternionSeriesRotateVector3(in[0], n, kVector, out); },
       EachSample({4}, 3, [](const Inputs& at, double* out) { return QuaternionRotateVector3(at[0], kVector, out); }),
       0},
      {"GetYawPitchRollSeries", {K::kQuaternion}, 3,
       [](const Inputs& in, int32_t n, double* out) { return GetYawPitchRollSeries(in[0], n, out); },
       EachSample({4}, 3, [](const Inputs& at, double* out) { return GetYawPitchRoll(at[0], out); }), 0},
      {"GetBodyQuaternionSeries", {K::kQuaternion}, 4,
       [](const Inputs& in, int32_t n, double* out) { return GetBodyQuaternionSeries(in[0], kReference, n, out); },
       EachSample({4}, 4, [](const Inputs& at, double* out) { return GetBodyQuaternion(at[0], kReference, out); }), 0},
      {"GetBodyYawPitchRollSeries", {K::kQuaternion}, 3,
       [](const Inputs& in, int32_t n, double* out) { return GetBodyYawPitchRollSeries(in[0], kReference, n, out); },
       EachSample({4}, 3, [](const Inputs& at, double* out) { return GetBodyYawPitchRoll(at[0], kReference, out); }),
       0},
      {"GetWorldQuaternionSeries", {K::kQuaternion}, 4,
       [](const Inputs& in, int32_t n, double* out) { return GetWorldQuaternionSeries(in[0], kReference, n, out); },
       EachSample({4}, 4, [](const Inputs& at, double* out) { return GetWorldQuaternion(at[0], kReference, out); }),
       0},
      {"GetWorldYawPitchRollSeries", {K::kQuaternion}, 3,
       [](const Inputs& in, int32_t n, double* out) { return GetWorldYawPitchRollSeries(in[0], kReference, n, out); },
       EachSample({4}, 3, [](const Inputs& at, double* out) { return GetWorldYawPitchRoll(at[0], kReference, out); }),
       0},
      {"UpdateQuaternionSeriesByGyro", gyro, 4,
       [](const Inputs& in, int32_t n, double* out) { return UpdateQuaternionSeriesByGyro(kStart, in[0], n, kDt, out); },
       Propagated(false, EulerStep), 0},
      {"UpdateQuaternionSeriesByGyroRK4", gyro, 4,
       [](const Inputs& in, int32_t n, double* out) {
         return UpdateQuaternionSeriesByGyroRK4(kStart, in[0], n, kDt, out);
       },
       Propagated(false, Rk4Step), 0},
      {"UpdateYawPitchRollSeriesByGyro", gyro, 3,
       [](const Inputs& in, int32_t n, double* out) {
         // Converts to angles inside the series, whereas the reference steps the quaternion and
         // converts each attitude by itself. The two must agree in every bit.
         return UpdateYawPitchRollSeriesByGyro(kStart, in[0], n, kDt, out);
       },
       Propagated(true, EulerStep), 0},
      {"UpdateYawPitchRollSeriesByGyroRK4", gyro, 3,
       [](const Inputs& in, int32_t n, double* out) {
         return UpdateYawPitchRollSeriesByGyroRK4(kStart, in[0], n, kDt, out);
       },
       Propagated(true, Rk4Step), 0},
      {"UpdateQuaternionSeriesByMahony", filter, 4, fixed(0.0), Propagated(false, MahonyFixedStep), kFilterTolerance},
      {"UpdateYawPitchRollSeriesByMahony", filter, 3, fixedAngles(0.0), Propagated(true, MahonyFixedStep),
       kFilterTolerance},
      {"UpdateQuaternionSeriesByMahonyAdaptive", filter, 4, adaptive(0.0), Propagated(false, MahonyAdaptiveStep),
       kFilterTolerance},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive", filter, 3, adaptiveAngles(0.0),
       Propagated(true, MahonyAdaptiveStep), kFilterTolerance},
      // With an integral gain (negative: the rule is on |ki|), which no
      // single-step export takes: the angle forms against the angles of the
      // quaternion form.
      {"UpdateYawPitchRollSeriesByMahony(ki)", filter, 3, fixedAngles(kKi),
       [fixed](const Inputs& in, int32_t n, double* out) {
         // The quaternion form needs four doubles per sample although this row's output has three,
         // so it gets its own array: 4000 doubles for n = 1000.
         std::vector<double> q(4 * static_cast<std::size_t>(n));
         ASSERT_EQ(fixed(kKi)(in, n, q.data()), 1);
         // This conversion is a series export too, but its own row above ties it to the
         // single-sample form.
         ASSERT_EQ(GetYawPitchRollSeries(q.data(), n, out), 1);
       },
       0},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive(ki)", filter, 3, adaptiveAngles(kKi),
       [adaptive](const Inputs& in, int32_t n, double* out) {
         // As in the row before, the helper was captured by copy, because the local it came from
         // no longer exists when the test calls this.
         std::vector<double> q(4 * static_cast<std::size_t>(n));
         ASSERT_EQ(adaptive(kKi)(in, n, q.data()), 1);
         ASSERT_EQ(GetYawPitchRollSeries(q.data(), n, out), 1);
       },
       0},
      {"ApplyCalibration", {K::kSamples}, 3,
       [](const Inputs& in, int32_t n, double* out) { return ApplyCalibration(in[0], n, kCalibration, out); },
       EachSample({3}, 3, [](const Inputs& at, double* out) { return ApplyCalibration(at[0], 1, kCalibration, out); }),
       0},
      {"ApplyIMUCalibration(rows)", {K::kRows}, 6,
       [](const Inputs& in, int32_t n, double* out) { return ApplyIMUCalibration(in[0], n, 6, kImuCalibration, 12, out); },
       EachSample({6}, 6,
                  [](const Inputs& at, double* out) { return ApplyIMUCalibration(at[0], 1, 6, kImuCalibration, 12, out); }),
       0},
  };
}

void ExpectSeriesEqual(const double* actual, const double* expected, std::size_t doubles, double tolerance,
                       const std::string& what) {
  std::size_t mismatches = 0;
  // Stops after three mismatches: once a propagated state differs, nearly everything after it does
  // too, and the first index is what shows whether a block edge is involved.
  for (std::size_t j = 0; j < doubles && mismatches < 3; ++j) {
    // Comparing bits tells -0.0 from 0.0 and lets identical NaNs match. With a tolerance, a NaN on
    // either side makes the comparison false and so counts as a mismatch.
    const bool same = tolerance == 0 ? std::bit_cast<std::uint64_t>(actual[j]) == std::bit_cast<std::uint64_t>(expected[j])
                                     : std::fabs(actual[j] - expected[j]) <= tolerance;
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << what << ": output double " << j << " is " << actual[j]
                    << ", expected " << expected[j];
    }
  }
}

// One less than a block, one block, one more, and several blocks with a
// partial last one.
const int kLengths[] = {255, 256, 257, 1000};

// For each row and length, the test builds the inputs, runs the export once over the whole series,
// builds the reference from the same inputs, then compares the results and checks the guards.
TEST(LongSeriesExports, SeparateOutputsMatchTheSingleSampleExports) {
  for (const SeriesExport& e : Exports()) {
    for (int n : kLengths) {
      // Starts again for every case, so a row with one input sees the same leading samples at each
      // length. In the filter rows the accelerations are drawn after the rates, so their noise
      // depends on n.
      Noise noise;
      std::vector<std::vector<double>> data;
      Inputs in;
      for (Kind kind : e.inputs) data.push_back(Make(kind, n, noise));
      // These are plain pointers into the arrays in data, which must stay alive and unresized
      // until both call and reference have run.
      for (const auto& d : data) in.push_back(d.data());
      const std::size_t doubles = static_cast<std::size_t>(e.outStride * n);
      // Two doubles lie beyond the output: with stride 4 and n = 257 the results fill 0 to 1027
      // and the guards are 1028 and 1029.
      std::vector<double> out(doubles + 2, kGuard), expected(doubles);
      // A refused call ends the whole test, since comparing an unwritten output would only report
      // guard values.
      ASSERT_EQ(e.call(in, n, out.data()), 1) << e.name;
      e.reference(in, n, expected.data());
      ExpectSeriesEqual(out.data(), expected.data(), doubles, e.tolerance, std::string(e.name) + " n=" + std::to_string(n));
      // Catches a last block written at full length: at n = 257 that would run far past the single
      // remaining sample.
      EXPECT_EQ(out[doubles], kGuard) << e.name;
      EXPECT_EQ(out[doubles + 1], kGuard) << e.name;
    }
  }
}

}  // namespace
