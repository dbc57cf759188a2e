// The loops that vectorise: the branch-free kernels over whole arrays, then the
// rare elements repaired when the first pass marked any, give the same bits as
// the single calls, on the same fingerprint, and keep the special values, at
// SSE2's two lanes and, where the processor has it, AVX2's four. The loops of this file are compiled as the
// library's conversion blocks are, with -fno-trapping-math and
// -fno-math-errno (see elementary.cmake).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "elementary/elementary.h"
#include "elementary/elementary_arrays.h"
#include "elementary/kernel_loops.h"
#include "elementary/fingerprint.h"

namespace orvanta {
namespace {

// The loops of a vector width: the kernels over whole arrays, then the rare
// elements repaired.
struct Loops {
  void (*sin_cos)(const double* x, double* s, double* c, std::size_t n);
  void (*asin)(const double* x, double* out, std::size_t n);
  void (*atan2)(const double* y, const double* x, double* out, std::size_t n);
  void (*exp)(const double* x, double* out, std::size_t n);
};

using elementary::AsinOfEach;
using elementary::Atan2OfEach;
using elementary::ExpOfEach;
using elementary::SinCosOfEach;

void SinCosSse2(const double* x, double* s, double* c, std::size_t n) { SinCosOfEach(x, s, c, n); }
void AsinSse2(const double* x, double* out, std::size_t n) { AsinOfEach(x, out, n); }
void Atan2Sse2(const double* y, const double* x, double* out, std::size_t n) { Atan2OfEach(y, x, out, n); }
void ExpSse2(const double* x, double* out, std::size_t n) { ExpOfEach(x, out, n); }

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void SinCosAvx2(const double* x, double* s, double* c, std::size_t n) {
  SinCosOfEach(x, s, c, n);
}
[[gnu::target("avx2")]] void AsinAvx2(const double* x, double* out, std::size_t n) { AsinOfEach(x, out, n); }
[[gnu::target("avx2")]] void Atan2Avx2(const double* y, const double* x, double* out, std::size_t n) {
  Atan2OfEach(y, x, out, n);
}
[[gnu::target("avx2")]] void ExpAvx2(const double* x, double* out, std::size_t n) { ExpOfEach(x, out, n); }
#endif

// The loops of every width this processor runs: SSE2's two lanes, and AVX2's
// four (as the library's conversion blocks build them) where it has AVX2.
std::vector<std::pair<std::string, Loops>> AvailableLoops() {
  std::vector<std::pair<std::string, Loops>> loops = {{"sse2", {SinCosSse2, AsinSse2, Atan2Sse2, ExpSse2}}};
#if defined(__x86_64__) || defined(__i386__)
  if (ElementaryArraysUseWideVectors()) loops.push_back({"avx2", {SinCosAvx2, AsinAvx2, Atan2Avx2, ExpAvx2}});
#endif
  return loops;
}

struct Results {
  std::vector<double> sin, cos, asin, atan2, exp;
};

// Each function over x (atan2 over y, x), by the loops.
Results RunLoops(const Loops& loops, const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = x.size();
  Results r{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
            std::vector<double>(n)};
  loops.sin_cos(x.data(), r.sin.data(), r.cos.data(), n);
  loops.asin(x.data(), r.asin.data(), n);
  loops.atan2(y.data(), x.data(), r.atan2.data(), n);
  loops.exp(x.data(), r.exp.data(), n);
  return r;
}

TEST(ElementaryVectorLoops, GiveTheScalarFingerprintAtEveryWidth) {
  const FingerprintArguments a = MakeFingerprintArguments();
  const std::size_t n = a.angle.size();
  for (const auto& [width, loops] : AvailableLoops()) {
    std::vector<double> s(n), c(n), huge_sin(n), unused(n), asin(n), atan2(n), exp(n);
    loops.sin_cos(a.angle.data(), s.data(), c.data(), n);
    loops.sin_cos(a.huge.data(), huge_sin.data(), unused.data(), n);
    loops.asin(a.sine.data(), asin.data(), n);
    loops.atan2(a.y.data(), a.x.data(), atan2.data(), n);
    loops.exp(a.exponent.data(), exp.data(), n);
    Fingerprint fingerprint;
    for (std::size_t i = 0; i < n; ++i) {
      fingerprint.Add(s[i]);
      fingerprint.Add(c[i]);
      fingerprint.Add(huge_sin[i]);
      fingerprint.Add(asin[i]);
      fingerprint.Add(atan2[i]);
      fingerprint.Add(exp[i]);
    }
    EXPECT_EQ(fingerprint.Value(), kFingerprint) << std::hex << fingerprint.Value() << " (" << width << ")";
  }
}

// On an emulated processor the test command names the width it means to test.
TEST(ElementaryVectorLoops, LibraryTakesTheExpectedWidth) {
  const char* expected = std::getenv("ORVANTA_EXPECTED_VECTORS");
  if (expected == nullptr) GTEST_SKIP() << "ORVANTA_EXPECTED_VECTORS is not set";
  EXPECT_EQ(std::string(expected), ElementaryArraysUseWideVectors() ? "avx2" : "sse2");
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

TEST(ElementaryVectorLoops, KeepTheSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {0.0,  -0.0,  0x1p-1074, -0x1p-1074, 1.0,    -1.0,   2.0,     1e300,  -1e300,
                                      inf,  -inf,  nan,       800.0,      -800.0, 710.0,  -746.0,  0x1p20, -0x1p20,
                                      0x1p-1073, 0x1.8p-1073};
  std::vector<double> x, y;  // every pair, so that atan2 sees every combination
  for (const double a : values) {
    for (const double b : values) {
      y.push_back(a);
      x.push_back(b);
    }
  }
  for (const auto& [width, loops] : AvailableLoops()) {
    const Results r = RunLoops(loops, x, y);
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_TRUE(Same(Sin(x[i]), r.sin[i])) << width << " sin " << std::hexfloat << x[i];
      EXPECT_TRUE(Same(Cos(x[i]), r.cos[i])) << width << " cos " << std::hexfloat << x[i];
      EXPECT_TRUE(Same(Asin(x[i]), r.asin[i])) << width << " asin " << std::hexfloat << x[i];
      EXPECT_TRUE(Same(Exp(x[i]), r.exp[i])) << width << " exp " << std::hexfloat << x[i];
      EXPECT_TRUE(Same(Atan2(y[i], x[i]), r.atan2[i])) << width << " atan2 " << std::hexfloat << y[i] << ", " << x[i];
    }
  }
}

// The repair pass runs only when the vector pass marked an element: each value
// outside a kernel's domain alone among ordinary ones, first, in the middle of
// a vector and in the scalar tail, must still be repaired.
TEST(ElementaryVectorLoops, RepairALoneArgumentOutsideTheKernel) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> angles = {inf, -inf, nan, 0x1p20, -0x1p20, 1e300};
  const std::vector<std::pair<double, double>> pairs = {{0.0, 0.0},  {-0.0, -0.0}, {0.0, -0.0}, {inf, 1.0},
                                                        {1.0, -inf}, {-inf, inf},  {nan, 1.0},  {1.0, nan}};
  constexpr std::size_t kSize = 37;  // odd: the last element is in the scalar tail
  for (const auto& [width, loops] : AvailableLoops()) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{9}, kSize - 1}) {
      for (const double special : angles) {
        std::vector<double> x(kSize, 0.25), s(kSize), c(kSize);
        x[at] = special;
        loops.sin_cos(x.data(), s.data(), c.data(), kSize);
        EXPECT_TRUE(Same(s[at], Sin(special)) && Same(c[at], Cos(special)))
            << width << " at " << at << ": " << std::hexfloat << special;
      }
      for (const auto& [ys, xs] : pairs) {
        std::vector<double> y(kSize, 0.5), x(kSize, -0.75), out(kSize);
        y[at] = ys;
        x[at] = xs;
        loops.atan2(y.data(), x.data(), out.data(), kSize);
        EXPECT_TRUE(Same(out[at], Atan2(ys, xs))) << width << " at " << at << ": " << std::hexfloat << ys << ", " << xs;
      }
    }
  }
}

// The single calls take shortcuts the kernels do not (no reduction for a zero
// quotient, FastTwoSum for TwoSum, integer tests of the shifted quotient): a few
// ulps around multiples of pi/2 and ln2/64, where the reduction cancels most,
// around the quotient's ties and at the ends of the shortcuts' windows.
TEST(ElementaryVectorLoops, MatchTheSingleCallsAtTheirShortcutsEdges) {
  auto around = [](const std::vector<double>& centres) {
    std::vector<double> x;
    for (const double centre : centres) {
      double below = centre, above = centre;
      x.push_back(centre);
      for (int i = 0; i < 3; ++i) {
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
        x.push_back(below);
        x.push_back(above);
      }
    }
    return x;
  };
  constexpr double kHalfPi = 0x1.921fb54442d18p+0;
  constexpr double kLn2Over64 = 0x1.62e42fefa39efp-7;
  std::vector<double> angle_centres = {kHalfPi / 2, -kHalfPi / 2};
  for (const double k : {1.0, -1.0, 2.0, 3.0, 4.0, 1001.0, 667543.0, -667543.0, 667544.0}) {
    angle_centres.push_back(k * kHalfPi);
  }
  // k = 64 q + 32 rounds to even q or q + 1: both parities, both signs.
  std::vector<double> exponent_centres;
  for (const double k : {1.0, -1.0, 32.0, -32.0, 96.0, -96.0, 63.0, 65.0, 4000.0 * 64 + 32, -(4001.0 * 64 + 32),
                         65369.0, -65369.0, 65370.0, -65370.0}) {
    exponent_centres.push_back(k * kLn2Over64);
  }
  const std::vector<double> angles = around(angle_centres);
  const std::vector<double> exponents = around(exponent_centres);
  std::vector<double> s(angles.size()), c(angles.size()), exp(exponents.size());
  SinCosSse2(angles.data(), s.data(), c.data(), angles.size());
  ExpSse2(exponents.data(), exp.data(), exponents.size());
  for (std::size_t i = 0; i < angles.size(); ++i) {
    EXPECT_TRUE(Same(s[i], Sin(angles[i])) && Same(c[i], Cos(angles[i]))) << std::hexfloat << angles[i];
  }
  for (std::size_t i = 0; i < exponents.size(); ++i) {
    EXPECT_TRUE(Same(exp[i], Exp(exponents[i]))) << std::hexfloat << exponents[i];
  }
}

}  // namespace
}  // namespace orvanta
