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

}  // namespace
}  // namespace orvanta
