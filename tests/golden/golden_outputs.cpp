// Bit fingerprints of the outputs of every export.
//
// Runs all exports of the public header on fixed inputs (simulated motion and
// six-position recordings, and arrays full of edge values: zeros of both
// signs, subnormals, values near the 1e-12 limits, huge and overflowing
// values, infinities and NaNs) with several parameter sets, failing calls
// and outputs that alias their inputs. For each export and input set it
// hashes the result codes and every bit of the output buffers, including
// guard values past the end of each output. Prints one line per export and
// input set ("<export> <input set> <hash>") and a total; two builds whose
// lines agree computed the same bits.
//
//   orvanta_golden                      prints the fingerprints
//   orvanta_golden --compare <file>     compares them with a saved printout,
//                                       names every line that differs and
//                                       exits with 1 when any does
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "motion_recording.h"
#include "orvanta.h"
#include "recording_generator.h"

namespace {

// Builds several input sets, feeds them to groups of export calls, and folds each return code and
// output buffer into a hash in the global map prints. A hash is found by export name plus the
// global inputSet, so inputSet must be set before a group runs; main does this for the motion and
// edge sets, CalibrationExports for its own recordings. Calls that share a key extend one running
// hash, so their order and parameters are part of the result. Once all groups have run, Printout
// turns the map into lines, which main prints or hands to Compare.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGravity = 9.80665;

// FNV-1a over bytes.
struct Fingerprint {
  std::uint64_t h = 1469598103934665603ULL;
  // Continues from the current h, so splitting data over several calls gives the same hash as one
  // call, while swapping two calls generally does not. A size of zero leaves h unchanged. The
  // multiplication wraps modulo 2^64, which unsigned arithmetic defines.
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h ^= p[i];
      h *= 1099511628211ULL;
    }
  }
  void Code(std::int32_t c) { Bytes(&c, sizeof c); }
  // Hashes the stored bits rather than the numeric values: 0.0 and -0.0 count as different, and so
  // do two NaNs with different payloads or signs. The length is not hashed.
  void Doubles(const std::vector<double>& v) { Bytes(v.data(), v.size() * sizeof(double)); }
};

// An ordered map, so the printout is sorted by key and does not depend on which group of exports
// ran first.
std::map<std::string, Fingerprint> prints;

// The input set of the calls being recorded, the second part of every key.
std::string inputSet;

// The first use of a key creates a Fingerprint in its start state; later uses return the same one,
// so the many calls of one export on one input set end up in a single line.
Fingerprint& Print(const std::string& name) { return prints[name + " " + inputSet]; }

// A deterministic generator independent of the standard library's
// distributions.
struct Rng {
  // The state must not be zero: the shifts and XORs in Next would map zero to zero for ever.
  std::uint64_t s = 0x9e3779b97f4a7c15ULL;
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53. The result lies
  // in [0, 1), at most 1 - 2^-53.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

// Several entries straddle a numeric boundary: 9.99e-13 sits just under 1e-12, 1e154 squares to a
// finite 1e308 while 1e155 squared overflows, and 1e-300 squared underflows to zero. Adding,
// removing or reordering entries changes the edge inputs and with them the recorded hashes.
const double kSpecial[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           5e-324,
                           -4e-320,
                           1e-12,
                           -1e-12,
                           9.99e-13,
                           1e-13,
                           1e-300,
                           1e154,
                           -1e155,
                           1e200,
                           1e308,
                           -1.7e308,
                           kInf,
                           -kInf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           0.5,
                           9.80665,
                           -9.8,
                           3.141592653589793,
                           1.5707963267948966,
                           0.7071067811865476};

double EdgeValue(Rng& r) {
  const std::uint64_t k = r.Next() % 100;
  // k runs from 0 to 99, so about one value in four comes from the table.
  if (k < 25) return kSpecial[r.Next() % (sizeof kSpecial / sizeof kSpecial[0])];
  // A magnitude spread over the binades of 2^-11 .. 2^10 (about 1e-3 .. 1e3),
  // scaled exactly, so that the inputs depend on no elementary function.
  return std::ldexp(2.0 * r.Uniform() - 1.0, static_cast<int>(r.Next() % 21) - 10);
}

// Advances the caller's generator, so changing the length of one array also changes the values of
// the arrays drawn after it.
std::vector<double> EdgeArray(Rng& r, std::size_t doubles) {
  std::vector<double> v(doubles);
  for (double& x : v) x = EdgeValue(r);
  return v;
}

// Guard values past the end of every output: a result must never reach them.
constexpr std::size_t kGuard = 8;
const double kGuardValue = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL});

// The whole buffer is filled, not just the tail. Elements that a failing call leaves alone
// therefore have known bits, and a partial write shows in the hash. Output(4) returns 12 doubles,
// the last 8 of them guards.
std::vector<double> Output(std::size_t doubles) { return std::vector<double>(doubles + kGuard, kGuardValue); }

// Calls call(out) on a fresh guarded output of `doubles` and records code and
// bits under name.
void Record(const std::string& name, std::size_t doubles, const std::function<std::int32_t(double*)>& call) {
  std::vector<double> out = Output(doubles);
  Fingerprint& f = Print(name);
  // The call has to finish before the buffer is hashed in the next step; its code goes into the
  // hash first, so a changed code shows even when the output bits stay the same.
  f.Code(call(out.data()));
  f.Doubles(out);
}

// One row per sample: gyro, acc and angles are indexed with a stride of 3, attitudes with a stride
// of 4. The arrays must hold count full rows, because the export groups compute their pointers
// from count without checking sizes.
struct Inputs {
  std::vector<double> gyro, acc, attitudes, angles;  // interleaved
  std::size_t count = 0;
};

Inputs MotionInputs(const orvanta_sim::MotionOptions& options) {
  const orvanta_sim::MotionRecording m = orvanta_sim::GenerateMotionRecording(options);
  Inputs in;
  in.gyro = m.samples.GyroArray();
  in.acc = m.samples.AccArray();
  in.attitudes = m.TruthArray();
  in.count = m.size();
  // The array must have its full size before the export writes through the raw pointer.
  in.angles.assign(3 * in.count, 0.0);
  // The angles come from an export under test, so a change in its bits also moves the lines of
  // exports that take angles as input, such as GetQuaternionFromYawPitchRoll.
  GetYawPitchRollSeries(in.attitudes.data(), static_cast<int32_t>(in.count), in.angles.data());
  return in;
}

// The four arrays are drawn from one generator in this order, and reordering them would change
// every value. Unlike in MotionInputs, the angles are unrelated to the attitudes, and the
// attitudes are not normalised.
Inputs EdgeInputs(Rng& r, std::size_t count) {
  Inputs in;
  in.gyro = EdgeArray(r, 3 * count);
  in.acc = EdgeArray(r, 3 * count);
  in.attitudes = EdgeArray(r, 4 * count);
  in.angles = EdgeArray(r, 3 * count);
  in.count = count;
  return in;
}

// Counts to try for a series of `count` samples: all, one, a prefix, and two
// that must fail.
std::vector<int32_t> Counts(std::size_t count) {
  // For 3000 samples this gives 3000, 1, 1000, 0 and -5.
  return {static_cast<int32_t>(count), 1, static_cast<int32_t>(count / 3), 0, -5};
}

// The adaptive exports take dt and ki from here but not kp, which a Window replaces with its own
// limits.
struct MahonySet {
  double dt, kp, ki;
};
// After two ordinary sets, each entry strains one parameter: a ki of 1e-13, NaN, huge and infinite
// gains, and steps that are huge, zero, negative, NaN or subnormal.
const MahonySet kMahonySets[] = {{0.01, 2.0, 0.0},   {0.01, 2.0, 0.5},  {0.002, 0.5, 1e-13}, {0.01, kNaN, 0.1},
                                 {0.01, 1e300, 0.1}, {0.01, 2.0, kInf}, {1e300, 2.0, 0.1},   {0.0, 2.0, 0.1},
                                 {-0.01, 2.0, 0.1},  {kNaN, 2.0, 0.1},  {5e-324, 1.0, 1.0}};

struct Window {
  double kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow, gravity;
};
// The first window works out to about 10.30, 14.71, 9.32 and 4.90. The next ones have inner and
// outer limits only 1e-13 apart, an inner high limit below the inner low one, and a NaN limit. The
// last three have zero, NaN and tiny gravity, the final one also with kpMax below kpMin.
const Window kWindows[] = {
    {2.0, 0.05, 1.05 * kGravity, 1.5 * kGravity, 0.95 * kGravity, 0.5 * kGravity, kGravity},
    {1.0, 0.1, 10.0, 10.0 + 1e-13, 9.5, 9.5 - 1e-13, kGravity},
    {2.0, 0.05, 9.0, 11.0, 10.5, 8.0, kGravity},
    {2.0, 0.05, kNaN, 14.0, 9.0, 4.0, kGravity},
    {2.0, 0.05, 10.3, 14.7, 9.3, 4.9, 0.0},
    {2.0, 0.05, 10.3, 14.7, 9.3, 4.9, kNaN},
    {-1.0, 3.0, 10.3, 1e308, 9.3, -1e308, 1e-300},
};

void SeriesExports(const Inputs& in) {
  const double* q = in.attitudes.data();
  // Points into the middle of the attitudes: with 3000 samples it is row 1500, at offset 6000.
  const double* ref = in.attitudes.data() + 4 * (in.count / 2);
  const double vectors[][3] = {{0.3, -0.4, 9.7}, {0.0, 0.0, 0.0}, {kNaN, 1.0, 0.0}, {1e300, 1e300, -1e300}};
  for (int32_t n : Counts(in.count)) {
    // A count of 0 or -5 still gets a buffer of one row. Converting -5 straight to size_t would
    // ask for an enormous allocation.
    const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 1;
    Record("GetQuaternionSeriesFromYawPitchRollSeries", 4 * m,
           [&](double* out) { return GetQuaternionSeriesFromYawPitchRollSeries(in.angles.data(), n, out); });
    for (const auto& v : vectors) {
      Record("QuaternionSeriesRotateVector3", 3 * m,
             [&](double* out) { return QuaternionSeriesRotateVector3(q, n, v, out); });
    }
    Record("GetYawPitchRollSeries", 3 * m, [&](double* out) { return GetYawPitchRollSeries(q, n, out); });
    // With q as the reference, the first attitude of the series is compared with itself.
    for (const double* r : {ref, q}) {
      Record("GetBodyQuaternionSeries", 4 * m, [&](double* out) { return GetBodyQuaternionSeries(q, r, n, out); });
      Record("GetBodyYawPitchRollSeries", 3 * m, [&](double* out) { return GetBodyYawPitchRollSeries(q, r, n, out); });
      Record("GetWorldQuaternionSeries", 4 * m, [&](double* out) { return GetWorldQuaternionSeries(q, r, n, out); });
      Record("GetWorldYawPitchRollSeries", 3 * m,
             [&](double* out) { return GetWorldYawPitchRollSeries(q, r, n, out); });
    }
    // The second start is deliberately not of unit length: its squares add up to 0.95. The others
    // are the identity, all zeros, one with a NaN, and one whose squares overflow.
    const double starts[][4] = {
        {1, 0, 0, 0}, {0.9, 0.1, -0.3, 0.2}, {0, 0, 0, 0}, {kNaN, 0, 0, 1}, {1e300, 1e300, 0, 0}};
    for (const auto& s : starts) {
      // Five counts, five starts and six steps fold 150 calls of each gyro export into one line
      // per input set.
      for (double dt : {0.01, 0.001, 0.0, -1.0, kNaN, 1e300}) {
        Record("UpdateQuaternionSeriesByGyro", 4 * m,
               [&](double* out) { return UpdateQuaternionSeriesByGyro(s, in.gyro.data(), n, dt, out); });
        Record("UpdateQuaternionSeriesByGyroRK4", 4 * m,
               [&](double* out) { return UpdateQuaternionSeriesByGyroRK4(s, in.gyro.data(), n, dt, out); });
        Record("UpdateYawPitchRollSeriesByGyro", 3 * m,
               [&](double* out) { return UpdateYawPitchRollSeriesByGyro(s, in.gyro.data(), n, dt, out); });
        Record("UpdateYawPitchRollSeriesByGyroRK4", 3 * m,
               [&](double* out) { return UpdateYawPitchRollSeriesByGyroRK4(s, in.gyro.data(), n, dt, out); });
      }
      for (const MahonySet& p : kMahonySets) {
        for (double gravity : {kGravity, kNaN}) {
          Record("UpdateQuaternionSeriesByMahony", 4 * m, [&](double* out) {
            return UpdateQuaternionSeriesByMahony(s, in.gyro.data(), in.acc.data(), n, p.dt, p.kp, p.ki, gravity, out);
          });
          Record("UpdateYawPitchRollSeriesByMahony", 3 * m, [&](double* out) {
            return UpdateYawPitchRollSeriesByMahony(s, in.gyro.data(), in.acc.data(), n, p.dt, p.kp, p.ki, gravity,
                                                    out);
          });
        }
        // Outside the gravity loop because each window carries its own gravity.
        for (const Window& w : kWindows) {
          Record("UpdateQuaternionSeriesByMahonyAdaptive", 4 * m, [&](double* out) {
            return UpdateQuaternionSeriesByMahonyAdaptive(s, in.gyro.data(), in.acc.data(), n, p.dt, w.kpMax, w.kpMin,
                                                          w.innerHigh, w.outerHigh, w.innerLow, w.outerLow, p.ki,
                                                          w.gravity, out);
          });
          Record("UpdateYawPitchRollSeriesByMahonyAdaptive", 3 * m, [&](double* out) {
            return UpdateYawPitchRollSeriesByMahonyAdaptive(s, in.gyro.data(), in.acc.data(), n, p.dt, w.kpMax, w.kpMin,
                                                            w.innerHigh, w.outerHigh, w.innerLow, w.outerLow, p.ki,
                                                            w.gravity, out);
          });
        }
      }
    }
  }
}

// Series whose output is the input array itself (and so overlaps it with
// another stride).
void AliasedSeries(const Inputs& in) {
  const int32_t n = static_cast<int32_t>(in.count);
  auto aliased = [&](const std::string& name, const std::vector<double>& input, std::size_t outStride,
                     const std::function<std::int32_t(double*)>& call) {
    std::vector<double> buffer = input;
    // Sized for the wider of input and output, plus the guards. Angles of 3000 samples take 9000
    // doubles but their quaternions 12000, so the buffer holds 12008. It is a copy, which leaves
    // the shared inputs intact for the next case.
    buffer.resize(std::max(buffer.size(), outStride * in.count) + kGuard, kGuardValue);
    // The suffix keeps these calls on lines of their own, apart from those with separate buffers.
    Fingerprint& f = Print(name + "(aliased)");
    f.Code(call(buffer.data()));
    f.Doubles(buffer);
  };
  const double start[4] = {1, 0, 0, 0};
  const double ref[4] = {0.9, 0.1, -0.3, 0.2};
  aliased("GetYawPitchRollSeries", in.attitudes, 3, [&](double* b) { return GetYawPitchRollSeries(b, n, b); });
  // Output rows are wider than input rows here: writing quaternion 0 to elements 0 .. 3 already
  // overwrites element 3, the first angle of row 1.
  aliased("GetQuaternionSeriesFromYawPitchRollSeries", in.angles, 4,
          [&](double* b) { return GetQuaternionSeriesFromYawPitchRollSeries(b, n, b); });
  aliased("GetWorldYawPitchRollSeries", in.attitudes, 3,
          [&](double* b) { return GetWorldYawPitchRollSeries(b, ref, n, b); });
  aliased("UpdateQuaternionSeriesByGyroRK4", in.gyro, 4,
          [&](double* b) { return UpdateQuaternionSeriesByGyroRK4(start, b, n, 0.01, b); });
  aliased("UpdateYawPitchRollSeriesByGyro", in.gyro, 3,
          [&](double* b) { return UpdateYawPitchRollSeriesByGyro(start, b, n, 0.01, b); });
  aliased("UpdateQuaternionSeriesByMahony", in.acc, 4, [&](double* b) {
    return UpdateQuaternionSeriesByMahony(start, in.gyro.data(), b, n, 0.01, 2.0, 0.3, kGravity, b);
  });
  aliased("UpdateYawPitchRollSeriesByMahonyAdaptive", in.gyro, 3, [&](double* b) {
    return UpdateYawPitchRollSeriesByMahonyAdaptive(start, b, in.acc.data(), n, 0.01, 2.0, 0.05, 10.3, 14.7, 9.3, 4.9,
                                                    0.3, kGravity, b);
  });
  aliased("ApplyCalibration", in.acc, 3, [&](double* b) {
    const double c[6] = {0.1, -0.2, 0.05, 1.01, 0.98, 1.0};
    return ApplyCalibration(b, n, c, b);
  });
  std::vector<double> rows(6 * in.count);
  for (std::size_t i = 0; i < in.count; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Columns 0 .. 2 hold acc and 3 .. 5 gyro. For sample 2, rows[12 .. 14] come from acc[6 ..
      // 8] and rows[15 .. 17] from gyro[6 .. 8].
      rows[6 * i + k] = in.acc[3 * i + k];
      rows[6 * i + 3 + k] = in.gyro[3 * i + k];
    }
  }
  aliased("ApplyIMUCalibration", rows, 6, [&](double* b) {
    const double c[12] = {0.1, -0.2, 0.05, 1.01, 0.98, 1.0, 0.01, 0.02, -0.03, 1.0, 0.99, 1.02};
    return ApplyIMUCalibration(b, n, 6, c, 12, b);
  });
  // Output overlapping the input with an offset, neither equal nor disjoint.
  aliased("GetYawPitchRollSeries(offset)", in.attitudes, 4,
          [&](double* b) { return GetYawPitchRollSeries(b + 4, n - 1, b); });
  // Reads start one row into the buffer while writes start at its beginning, so output row i lands
  // on the input row before the one it belongs to. Passing n - 1 keeps the reads within the n
  // input rows.
  aliased("UpdateYawPitchRollSeriesByMahony(offset)", in.gyro, 3, [&](double* b) {
    return UpdateYawPitchRollSeriesByMahony(start, b + 3, in.acc.data(), n - 1, 0.01, 2.0, 0.3, kGravity, b);
  });
}

void SingleExports(const Inputs& in) {
  const std::size_t n = in.count;
  for (std::size_t i = 0; i < n; ++i) {
    const double* q = in.attitudes.data() + 4 * i;
    // Picks a second attitude in a scattered but repeatable order: sample 0 pairs with row 3,
    // sample 1 with row 10. With 3000 samples no row meets itself, since 6i + 3 is odd and cannot
    // be a multiple of 3000.
    const double* r = in.attitudes.data() + 4 * ((i * 7 + 3) % n);
    const double* g = in.gyro.data() + 3 * i;
    const double* a = in.acc.data() + 3 * i;
    const double* y = in.angles.data() + 3 * i;
    {
      // A start value that is neither 0 nor 1, so a call that leaves the flag unwritten shows in
      // the hash.
      int32_t flag = -7;
      Fingerprint& f = Print("IsFiniteQuaternion");
      f.Code(IsFiniteQuaternion(q, &flag));
      f.Code(flag);
      Fingerprint& v = Print("IsFiniteVector3");
      v.Code(IsFiniteVector3(a, &flag));
      v.Code(flag);
    }
    Record("IdentityQuaternion", 4, [&](double* out) { return IdentityQuaternion(out); });
    Record("NormalizeQuaternion", 4, [&](double* out) { return NormalizeQuaternion(q, out); });
    Record("ConjugateQuaternion", 4, [&](double* out) { return ConjugateQuaternion(q, out); });
    // Takes the acc row as the axis and the first angle as the rotation; the values need no
    // physical meaning here.
    Record("GetQuaternionFromAxisAngle", 4,
           [&](double* out) { return GetQuaternionFromAxisAngle(a[0], a[1], a[2], y[0], out); });
    Record("GetQuaternionFromYawPitchRoll", 4,
           [&](double* out) { return GetQuaternionFromYawPitchRoll(y[0], y[1], y[2], out); });
    Record("QuaternionRotateVector3", 3, [&](double* out) { return QuaternionRotateVector3(q, a, out); });
    Record("GetGravityBody", 3, [&](double* out) { return GetGravityBody(q, out); });
    Record("GetYawPitchRoll", 3, [&](double* out) { return GetYawPitchRoll(q, out); });
    Record("GetBodyQuaternion", 4, [&](double* out) { return GetBodyQuaternion(q, r, out); });
    Record("GetBodyYawPitchRoll", 3, [&](double* out) { return GetBodyYawPitchRoll(q, r, out); });
    Record("GetWorldQuaternion", 4, [&](double* out) { return GetWorldQuaternion(q, r, out); });
    Record("GetWorldYawPitchRoll", 3, [&](double* out) { return GetWorldYawPitchRoll(q, r, out); });
    // The zero step wins when both tests hold: sample 221 is divisible by 17 and 13 and gets 0.0.
    // Sample 13 gets 1e300, sample 1 gets 0.01.
    const double dt = (i % 17 == 0) ? 0.0 : ((i % 13 == 0) ? 1e300 : 0.01);
    Record("UpdateQuaternionByGyro", 4,
           [&](double* out) { return UpdateQuaternionByGyro(q, g[0], g[1], g[2], dt, out); });
    Record("UpdateQuaternionByGyroRK4", 4,
           [&](double* out) { return UpdateQuaternionByGyroRK4(q, g[0], g[1], g[2], dt, out); });
    // There are 11 Mahony sets and 7 windows, with no common factor, so stepping both by i meets
    // all 77 pairs in 77 samples.
    const MahonySet& p = kMahonySets[i % (sizeof kMahonySets / sizeof kMahonySets[0])];
    const Window& w = kWindows[i % (sizeof kWindows / sizeof kWindows[0])];
    Record("UpdateQuaternionByMahony", 4, [&](double* out) {
      return UpdateQuaternionByMahony(q, g[0], g[1], g[2], a[0], a[1], a[2], p.dt, p.kp, kGravity, out);
    });
    Record("UpdateYawPitchRollByMahony", 3, [&](double* out) {
      return UpdateYawPitchRollByMahony(q, g[0], g[1], g[2], a[0], a[1], a[2], p.dt, p.kp, kGravity, out);
    });
    Record("UpdateQuaternionByMahonyAdaptive", 4, [&](double* out) {
      return UpdateQuaternionByMahonyAdaptive(q, g[0], g[1], g[2], a[0], a[1], a[2], p.dt, w.kpMax, w.kpMin,
                                              w.innerHigh, w.outerHigh, w.innerLow, w.outerLow, p.ki, w.gravity, out);
    });
    Record("UpdateYawPitchRollByMahonyAdaptive", 3, [&](double* out) {
      return UpdateYawPitchRollByMahonyAdaptive(q, g[0], g[1], g[2], a[0], a[1], a[2], p.dt, w.kpMax, w.kpMin,
                                                w.innerHigh, w.outerHigh, w.innerLow, w.outerLow, p.ki, w.gravity, out);
    });
    // Uses only basic arithmetic and a square root. In the edge set a component of 1e155 overflows
    // when squared, so infinite and NaN norms reach the export as well.
    const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    Record("ComputeAdaptiveKp", 1, [&](double* out) {
      return ComputeAdaptiveKp(norm, w.kpMax, w.kpMin, w.innerHigh, w.outerHigh, w.innerLow, w.outerLow, w.gravity,
                               out);
    });
  }
}

void WindowExports(const Inputs& in) {
  const std::size_t n = in.count;
  const struct {
    double maxVariance, minNorm, maxNorm;
  } limits[] = {{1e6, 1.0, 100.0}, {0.5, 9.0, 10.5}, {0.0, 1.0, 2.0}, {kNaN, 1, 2}, {1, 2, 1}, {1, 0, 1e308}};
  for (std::size_t start : {std::size_t{0}, n / 4, n / 2}) {
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{100}, n - start}) {
      const double* s = in.acc.data() + 3 * start;
      // Caps the window at the samples left after start, so that the fixed length of 100 cannot
      // run past the end of a short recording.
      const int32_t c = static_cast<int32_t>(std::min(length, n - start));
      Record("GetMeanVector3", 3, [&](double* out) { return GetMeanVector3(s, c, out); });
      Record("GetVarianceVector3", 3, [&](double* out) { return GetVarianceVector3(s, c, out); });
      Record("GetMeanNorm", 1, [&](double* out) { return GetMeanNorm(s, c, out); });
      for (const auto& l : limits) {
        int32_t stable = -7;
        Fingerprint& f = Print("IsStableAccWindow");
        f.Code(IsStableAccWindow(s, c, l.maxVariance, l.minNorm, l.maxNorm, &stable));
        f.Code(stable);
        Record("GetInitialQuaternionFromAcc", 4, [&](double* out) {
          return GetInitialQuaternionFromAcc(s, c, l.maxVariance, l.minNorm, l.maxNorm, out);
        });
      }
    }
  }
  // The loops above pass at least one sample for a non-empty set, so the empty window is recorded
  // here.
  Record("GetMeanVector3", 3, [&](double* out) { return GetMeanVector3(in.acc.data(), 0, out); });
  std::vector<double> rows(6 * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      rows[6 * i + k] = in.acc[3 * i + k];
      rows[6 * i + 3 + k] = in.gyro[3 * i + k];
    }
  }
  const double records[][12] = {{0.1, -0.2, 0.05, 1.01, 0.98, 1.0, 0.01, 0.02, -0.03, 1.0, 1.0, 1.0},
                                {kNaN, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1},
                                {0, 0, 0, kInf, 0, -1, 0, 1e300, 0, 1e10, 1, 1}};
  const int32_t count = static_cast<int32_t>(n);
  for (const auto& rec : records) {
    Record("ApplyCalibration", 3 * n, [&](double* out) { return ApplyCalibration(in.acc.data(), count, rec, out); });
    // Each pair is the number of columns per sample and the length of the calibration record. The
    // first two have two values per column; the last two cross the lengths so that they do not
    // fit.
    for (const auto& shape : {std::pair{3, 6}, std::pair{6, 12}, std::pair{3, 12}, std::pair{6, 6}}) {
      const double* samples = shape.first == 3 ? in.acc.data() : rows.data();
      // Room for six columns whatever the shape; elements a three-column call leaves unwritten are
      // hashed as guard values.
      Record("ApplyIMUCalibration", 6 * n,
             [&](double* out) { return ApplyIMUCalibration(samples, count, shape.first, rec, shape.second, out); });
    }
  }
}

void CalibrationExports() {
  // One options object is changed step by step, so each recording inherits what the earlier ones
  // set, including stillSampleCount. Reordering the blocks would change the recordings.
  orvanta_sim::SixPoseOptions options;
  options.stillSampleCount = 700;
  options.errors.accBias = Eigen::Vector3d(0.12, -0.08, 0.2);
  options.errors.accScale = Eigen::Vector3d(1.02, 0.98, 1.01);
  options.errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.005);
  options.errors.accNoise = 0.02;
  options.errors.gyroNoise = 0.002;
  std::vector<orvanta_sim::Recording> recordings;
  recordings.push_back(orvanta_sim::GenerateSixPoseRecording(options));
  // Poses out of order, with pose 4 both first and last.
  options.poses = {4, 0, 2, 5, 1, 3, 4};
  recordings.push_back(orvanta_sim::GenerateSixPoseRecording(options));
  // Pose 5 is left out.
  options.poses = {0, 1, 2, 3, 4};
  recordings.push_back(orvanta_sim::GenerateSixPoseRecording(options));
  options.poses = {0, 1, 2, 3, 4, 5};
  // Drops the biases, scales and noise set above, so the NaN and the infinity planted below are
  // the disturbances added to this recording.
  options.errors = {};
  recordings.push_back(orvanta_sim::GenerateSixPoseRecording(options));
  // The recording must have more than 3000 samples for these two indexes; a smaller
  // stillSampleCount or fewer poses could put them past its end.
  recordings.back().acc[1000].y() = kNaN;
  recordings.back().gyro[3000].x() = kInf;
  const struct {
    // From the second entry on, most differ from the first in the coarser step of 0.5 plus one
    // strained value. A step of 0.015 or a window of 0.015 is 1.5 sample periods, which tests the
    // rounding to whole samples. Later entries have a tiny variance limit, an empty scale range, a
    // zero period and a NaN step.
    double samplePeriod, window, step, tilt, variance, gravity, minScale, maxScale;
  } settings[] = {{0.01, 1.0, 0.01, 0.1, 0.01, kGravity, 0.9, 1.1},  {0.01, 1.0, 0.5, 0.1, 0.01, kGravity, 0.9, 1.1},
                  {0.01, 2.5, 0.015, 0.2, 0.05, kGravity, 0.5, 2.0}, {0.01, 1.0, 0.5, 0.1, 1e-9, kGravity, 0.9, 1.1},
                  {0.01, 1.0, 0.5, 0.1, 0.01, kGravity, 1.0, 1.0},   {0.01, 0.015, 0.5, 0.1, 0.01, kGravity, 0.9, 1.1},
                  {0.0, 1.0, 0.5, 0.1, 0.01, kGravity, 0.9, 1.1},    {0.01, 1.0, kNaN, 0.1, 0.01, kGravity, 0.9, 1.1}};
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    const orvanta_sim::Recording& recording = recordings[r];
    // Must be set before the first Record of this recording, or its hashes would join the previous
    // set. The first recording becomes six-pose-1.
    inputSet = "six-pose-" + std::to_string(r + 1);
    // The same samples in both layouts: separate arrays for the first two exports, combined rows
    // for the two whose names end in 6.
    const std::vector<double> acc = recording.AccArray(), gyro = recording.GyroArray(), rows = recording.Rows();
    const int32_t n = static_cast<int32_t>(recording.size());
    for (const auto& s : settings) {
      Record("GetBiasCalibrationParameters", 9, [&](double* out) {
        return GetBiasCalibrationParameters(acc.data(), gyro.data(), n, s.samplePeriod, s.window, s.step, s.tilt,
                                            s.variance, s.gravity, s.minScale, s.maxScale, out);
      });
      Record("GetIMUCalibrationParameters", 12, [&](double* out) {
        return GetIMUCalibrationParameters(acc.data(), gyro.data(), n, s.samplePeriod, s.window, s.step, s.tilt,
                                           s.variance, s.gravity, s.minScale, s.maxScale, out);
      });
      Record("GetBiasCalibrationParameters6", 9, [&](double* out) {
        return GetBiasCalibrationParameters6(rows.data(), n, s.samplePeriod, s.window, s.step, s.tilt, s.variance,
                                             s.gravity, s.minScale, s.maxScale, out);
      });
      Record("GetIMUCalibrationParameters6", 12, [&](double* out) {
        return GetIMUCalibrationParameters6(rows.data(), n, s.samplePeriod, s.window, s.step, s.tilt, s.variance,
                                            s.gravity, s.minScale, s.maxScale, out);
      });
    }
  }
}

std::string FormatLine(const std::string& key, std::uint64_t hash) {
  char text[160];
  // Pads the key to 64 columns and writes 16 hex digits, 81 characters for a key that fits. The
  // leading zeros keep the hash at a fixed width.
  std::snprintf(text, sizeof text, "%-64s %016llx", key.c_str(), static_cast<unsigned long long>(hash));
  return text;
}

// Every line of the printout, the total last.
std::vector<std::string> Printout() {
  std::vector<std::string> lines;
  Fingerprint total;
  for (const auto& [key, f] : prints) {
    lines.push_back(FormatLine(key, f.h));
    // The total hashes the hashes in key order, without the keys themselves, so a change in one
    // line carries over to the total.
    total.Bytes(&f.h, sizeof f.h);
  }
  // Cannot collide with another key, since those made by Print contain a space.
  lines.push_back(FormatLine("total", total.h));
  return lines;
}

// The key of a printout line: everything before its last field.
std::string KeyOf(const std::string& line) {
  const std::size_t last = line.find_last_of(" \t");
  if (last == std::string::npos) return line;
  // Steps back over the padding. For "GetYawPitchRoll edges", blanks and a hash, last is the blank
  // before the hash and end the final s of edges, so the space inside the key survives.
  const std::size_t end = line.find_last_not_of(" \t", last);
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// Compares the printout with the lines of `path`; names each line that is
// missing, new or different.
int Compare(const std::vector<std::string>& lines, const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "orvanta_golden: cannot read %s\n", path);
    // Exit code 2 means the comparison could not be made; 1 is kept for differing lines.
    return 2;
  }
  std::map<std::string, std::string> expected;
  for (std::string line; std::getline(file, line);) {
    // Lets a printout saved with CRLF line ends match where the stream does not translate them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // If a key occurs twice in the file, the later line replaces the earlier one.
    if (!line.empty()) expected[KeyOf(line)] = line;
  }
  // The loop also ends on an ordinary end of file, which does not set badbit; this separates a
  // real read error from it.
  if (file.bad()) {
    std::fprintf(stderr, "orvanta_golden: error reading %s\n", path);
    return 2;
  }
  int differences = 0;
  for (const std::string& line : lines) {
    const auto found = expected.find(KeyOf(line));
    if (found == expected.end()) {
      std::printf("new:      %s\n", line.c_str());
      ++differences;
    } else {
      if (found->second != line) {
        std::printf("changed:  %s\n   was:   %s\n", line.c_str(), found->second.c_str());
        ++differences;
      }
      // Matched keys are removed whether or not the hash agreed, so what remains after the loop is
      // exactly the missing lines.
      expected.erase(found);
    }
  }
  for (const auto& [key, line] : expected) {
    std::printf("missing:  %s\n", line.c_str());
    ++differences;
  }
  // The total line is counted too, so one changed export normally shows up as two differences.
  if (differences > 0) {
    std::printf("%d fingerprint lines differ from %s: some export computed other bits.\n", differences, path);
    std::printf("If the change is intended, rewrite the file with: orvanta_golden > %s\n", path);
    return 1;
  }
  std::printf("All %zu fingerprint lines agree with %s.\n", lines.size(), path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything other than no arguments or exactly --compare with a file falls through to the usage
  // message.
  const bool compare = argc == 3 && std::string(argv[1]) == "--compare";
  if (argc != 1 && !compare) {
    std::fprintf(stderr, "usage: %s [--compare <file of fingerprints>]\n", argv[0]);
    return 2;
  }
  Rng rng;
  const Inputs motion = MotionInputs({});
  orvanta_sim::MotionOptions noisy;
  noisy.errors.accNoise = 0.05;
  noisy.errors.gyroNoise = 0.01;
  noisy.errors.gyroBias = Eigen::Vector3d(0.01, 0.0, -0.02);
  noisy.duration = 20.0;
  const Inputs noisyMotion = MotionInputs(noisy);
  // The generator is used for this set alone and starts from a fixed seed, so the edge values
  // repeat on each run.
  const Inputs edges = EdgeInputs(rng, 3000);

  const std::pair<const char*, const Inputs*> sets[] = {
      {"motion", &motion}, {"noisy-motion", &noisyMotion}, {"edges", &edges}};
  for (const auto& [name, in] : sets) {
    // Has to come before the four groups, because Record and Print read it for every key.
    inputSet = name;
    SeriesExports(*in);
    AliasedSeries(*in);
    SingleExports(*in);
    WindowExports(*in);
  }
  CalibrationExports();

  const std::vector<std::string> lines = Printout();
  if (compare) return Compare(lines, argv[2]);
  for (const std::string& line : lines) {
    if (std::printf("%s\n", line.c_str()) < 0) {
      std::fprintf(stderr, "orvanta_golden: cannot write the fingerprints\n");
      return 2;
    }
  }
  // Output may still sit in the buffer after printf succeeds. Flushing here turns a late write
  // error, such as a full disk, into a failing exit code instead of a truncated printout that
  // looks complete.
  return std::fflush(stdout) == 0 ? 0 : 2;
}
