// The orientation and reference-frame exports: their series, and every
// single-sample export called once per sample as a spreadsheet loop would.
#include "bench_common.h"
#include "orvanta.h"

namespace orvanta_bench {
namespace {

// The int32 verdicts of the finiteness tests, one per sample.
template <class Call>
void Verdicts(const std::string& name, Call call) {
  // Single hands out double buffers, whereas these exports write an int32, so the results go to a
  // separate array. It is allocated once per run, before the clock starts.
  RegisterPerSample("Single/" + name, [call](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const MotionArrays& in = Motion(n);
    std::vector<int32_t> verdicts(n, 0);
    // No doubles are requested, so the pointer passed in refers to an empty vector and is left
    // unused.
    MeasureCalls(state, 0, [&](double*) {
      int32_t ok = 1;
      // The return value tells whether the call worked; the verdict goes to verdicts[i] and is not
      // examined, so it cannot fail the benchmark.
      for (std::size_t i = 0; i < n; ++i) ok &= call(in, i, &verdicts[i]);
      return ok == 1;
    });
  });
}

// Four doubles per attitude, w first: sample 2 starts at element 8.
const double* Attitude(const MotionArrays& in, std::size_t i) { return in.attitudes.data() + 4 * i; }
// Three doubles per sample in the order yaw, pitch, roll, as GetYawPitchRollSeries wrote them when
// the inputs were built.
const double* Angles(const MotionArrays& in, std::size_t i) { return in.yawPitchRolls.data() + 3 * i; }

// Evaluated during static initialisation, so the registrations exist when main starts the run.
const bool registered = [] {
  // ---- Series ----
  Series("GetQuaternionSeriesFromYawPitchRollSeries", 4, [](const MotionArrays& in, int32_t n, double* out) {
    return GetQuaternionSeriesFromYawPitchRollSeries(in.yawPitchRolls.data(), n, out);
  });
  Series("QuaternionSeriesRotateVector3", 3, [](const MotionArrays& in, int32_t n, double* out) {
    // One fixed vector is turned by each of the n attitudes; the single-sample version below
    // rotates the sample's own accelerometer reading instead.
    return QuaternionSeriesRotateVector3(in.attitudes.data(), n, in.vector, out);
  });
  Series("GetYawPitchRollSeries", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return GetYawPitchRollSeries(in.attitudes.data(), n, out);
  });
  Series("GetBodyQuaternionSeries", 4, [](const MotionArrays& in, int32_t n, double* out) {
    // Both leading arguments are double pointers, but they differ in length: 4 n values for the
    // attitudes and just 4 for the reference. Swapping them would compile and read past the end of
    // the reference.
    return GetBodyQuaternionSeries(in.attitudes.data(), in.reference, n, out);
  });
  Series("GetBodyYawPitchRollSeries", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return GetBodyYawPitchRollSeries(in.attitudes.data(), in.reference, n, out);
  });
  Series("GetWorldQuaternionSeries", 4, [](const MotionArrays& in, int32_t n, double* out) {
    return GetWorldQuaternionSeries(in.attitudes.data(), in.reference, n, out);
  });
  Series("GetWorldYawPitchRollSeries", 3, [](const MotionArrays& in, int32_t n, double* out) {
    return GetWorldYawPitchRollSeries(in.attitudes.data(), in.reference, n, out);
  });

  // ---- Single-sample exports in a loop ----
  Verdicts("IsFiniteQuaternion", [](const MotionArrays& in, std::size_t i, int32_t* out) {
    return IsFiniteQuaternion(Attitude(in, i), out);
  });
  Verdicts("IsFiniteVector3", [](const MotionArrays& in, std::size_t i, int32_t* out) {
    return IsFiniteVector3(in.acc.data() + 3 * i, out);
  });
  // Takes no input, so its time is little more than the call and the writing of four doubles, a
  // useful floor for the other single-sample times.
  Single("IdentityQuaternion", 4,
         [](const MotionArrays&, std::size_t, double* out) { return IdentityQuaternion(out); });
  Single("NormalizeQuaternion", 4,
         [](const MotionArrays& in, std::size_t i, double* out) { return NormalizeQuaternion(Attitude(in, i), out); });
  Single("ConjugateQuaternion", 4,
         [](const MotionArrays& in, std::size_t i, double* out) { return ConjugateQuaternion(Attitude(in, i), out); });
  Single("GetQuaternionFromAxisAngle", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    // The accelerometer reading serves as the axis, so the axis changes with each sample and is
    // not of unit length: at rest it is about 9.8 long. The angle is the yaw of the same sample.
    const double* axis = in.acc.data() + 3 * i;
    return GetQuaternionFromAxisAngle(axis[0], axis[1], axis[2], Angles(in, i)[0], out);
  });
  Single("GetQuaternionFromYawPitchRoll", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    const double* a = Angles(in, i);
    return GetQuaternionFromYawPitchRoll(a[0], a[1], a[2], out);
  });
  Single("QuaternionRotateVector3", 3, [](const MotionArrays& in, std::size_t i, double* out) {
    // Attitude and vector both change from sample to sample, hence the two different offsets, 4 *
    // i and 3 * i.
    return QuaternionRotateVector3(Attitude(in, i), in.acc.data() + 3 * i, out);
  });
  Single("GetGravityBody", 3,
         [](const MotionArrays& in, std::size_t i, double* out) { return GetGravityBody(Attitude(in, i), out); });
  Single("GetYawPitchRoll", 3,
         [](const MotionArrays& in, std::size_t i, double* out) { return GetYawPitchRoll(Attitude(in, i), out); });
  Single("GetBodyQuaternion", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    // The reference stays the same over the whole loop and the attitude moves on, matching the
    // series version so that the two times can be compared.
    return GetBodyQuaternion(Attitude(in, i), in.reference, out);
  });
  Single("GetBodyYawPitchRoll", 3, [](const MotionArrays& in, std::size_t i, double* out) {
    return GetBodyYawPitchRoll(Attitude(in, i), in.reference, out);
  });
  Single("GetWorldQuaternion", 4, [](const MotionArrays& in, std::size_t i, double* out) {
    return GetWorldQuaternion(Attitude(in, i), in.reference, out);
  });
  Single("GetWorldYawPitchRoll", 3, [](const MotionArrays& in, std::size_t i, double* out) {
    return GetWorldYawPitchRoll(Attitude(in, i), in.reference, out);
  });
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
