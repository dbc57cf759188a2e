// The array loops that vectorise: the branch-free kernels over whole arrays,
// then the rare elements repaired, give the same bits as the scalar functions,
// on the same fingerprint, and keep the special values. The loops of this file
// (compiled with -fno-trapping-math and -fno-math-errno, see elementary.cmake)
// are SSE2's two lanes; the library's array functions take the AVX2 path where
// the processor has it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "elementary/elementary.h"
#include "elementary/elementary_arrays.h"
#include "elementary/fingerprint.h"

namespace orvanta {
namespace {

void SinCosLoop(const std::vector<double>& x, std::vector<double>& s, std::vector<double>& c) {
  s.resize(x.size());
  c.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const SinCosResult v = elementary::SinCosKernel(x[i]);
    s[i] = v.sin;
    c[i] = v.cos;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!elementary::InSinCosKernelDomain(x[i])) {
      const SinCosResult v = elementary::SinCosOutOfLine(x[i]);
      s[i] = v.sin;
      c[i] = v.cos;
    }
  }
}

std::vector<double> AsinLoop(const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = elementary::AsinKernel(x[i]);
  return out;
}

std::vector<double> Atan2Loop(const std::vector<double>& y, const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = elementary::Atan2Kernel(y[i], x[i]);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!elementary::InAtan2KernelDomain(y[i], x[i])) out[i] = elementary::Atan2OutOfLine(y[i], x[i]);
  }
  return out;
}

std::vector<double> ExpLoop(const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = elementary::ExpKernel(x[i]);
  return out;
}

TEST(ElementaryArrays, VectorisedLoopsGiveTheScalarFingerprint) {
  const FingerprintArguments a = MakeFingerprintArguments();
  std::vector<double> s, c, huge_sin, unused;
  SinCosLoop(a.angle, s, c);
  SinCosLoop(a.huge, huge_sin, unused);
  const std::vector<double> asin = AsinLoop(a.sine);
  const std::vector<double> atan2 = Atan2Loop(a.y, a.x);
  const std::vector<double> exp = ExpLoop(a.exponent);
  Fingerprint fingerprint;
  for (std::size_t i = 0; i < a.angle.size(); ++i) {
    fingerprint.Add(s[i]);
    fingerprint.Add(c[i]);
    fingerprint.Add(huge_sin[i]);
    fingerprint.Add(asin[i]);
    fingerprint.Add(atan2[i]);
    fingerprint.Add(exp[i]);
  }
  EXPECT_EQ(fingerprint.Value(), kFingerprint) << std::hex << fingerprint.Value();
}

TEST(ElementaryArrays, LibraryArraysGiveTheScalarFingerprint) {
  const FingerprintArguments a = MakeFingerprintArguments();
  const std::size_t n = a.angle.size();
  std::vector<double> s(n), c(n), huge_sin(n), unused(n), asin(n), atan2(n), exp(n);
  SinCosArray(a.angle.data(), s.data(), c.data(), n);
  SinCosArray(a.huge.data(), huge_sin.data(), unused.data(), n);
  AsinArray(a.sine.data(), asin.data(), n);
  Atan2Array(a.y.data(), a.x.data(), atan2.data(), n);
  ExpArray(a.exponent.data(), exp.data(), n);
  Fingerprint fingerprint;
  for (std::size_t i = 0; i < n; ++i) {
    fingerprint.Add(s[i]);
    fingerprint.Add(c[i]);
    fingerprint.Add(huge_sin[i]);
    fingerprint.Add(asin[i]);
    fingerprint.Add(atan2[i]);
    fingerprint.Add(exp[i]);
  }
  EXPECT_EQ(fingerprint.Value(), kFingerprint)
      << std::hex << fingerprint.Value() << (ElementaryArraysUseWideVectors() ? " (AVX2)" : " (SSE2)");
  // On an emulated processor the test command names the path it means to test.
  if (const char* expected = std::getenv("ORVANTA_EXPECTED_VECTORS")) {
    EXPECT_EQ(std::string(expected), ElementaryArraysUseWideVectors() ? "avx2" : "sse2");
  }
}

TEST(ElementaryArrays, VectorisedLoopsKeepTheSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> x = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 1.0, -1.0, 2.0, 1e300, -1e300,
                                 inf, -inf, nan, 800.0, -800.0, 710.0, -746.0, 0x1p20, -0x1p20};
  std::vector<double> s, c;
  SinCosLoop(x, s, c);
  const std::vector<double> asin = AsinLoop(x);
  const std::vector<double> exp = ExpLoop(x);
  std::vector<double> ys, xs;
  for (const double y : x) {
    for (const double v : x) {
      ys.push_back(y);
      xs.push_back(v);
    }
  }
  const std::vector<double> atan2 = Atan2Loop(ys, xs);
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); };
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_TRUE(same(Sin(x[i]), s[i])) << std::hexfloat << x[i];
    EXPECT_TRUE(same(Cos(x[i]), c[i])) << std::hexfloat << x[i];
    EXPECT_TRUE(same(Asin(x[i]), asin[i])) << std::hexfloat << x[i];
    EXPECT_TRUE(same(Exp(x[i]), exp[i])) << std::hexfloat << x[i];
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_TRUE(same(Atan2(ys[i], xs[i]), atan2[i])) << std::hexfloat << ys[i] << ", " << xs[i];
  }
}

// The single calls take shortcuts the kernels do not (no reduction for a zero
// quotient, FastTwoSum for TwoSum, integer tests of the shifted quotient): a few
// ulps around multiples of pi/2 and ln2/64, where the reduction cancels most,
// around the quotient's ties and at the ends of the shortcuts' windows.
TEST(ElementaryArrays, SingleCallsMatchTheKernelsAtTheirShortcutsEdges) {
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
  std::vector<double> s, c;
  SinCosLoop(angles, s, c);
  const std::vector<double> exp = ExpLoop(exponents);
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const SinCosResult both = SinCos(angles[i]);
    EXPECT_TRUE(same(s[i], both.sin) && same(c[i], both.cos)) << std::hexfloat << angles[i];
    EXPECT_TRUE(same(s[i], Sin(angles[i])) && same(c[i], Cos(angles[i]))) << std::hexfloat << angles[i];
  }
  for (std::size_t i = 0; i < exponents.size(); ++i) {
    EXPECT_TRUE(same(exp[i], Exp(exponents[i]))) << std::hexfloat << exponents[i];
  }
}

}  // namespace
}  // namespace orvanta
