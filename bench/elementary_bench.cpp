// The library's elementary functions against the C runtime's, per call, and
// their vectorised kernel loops against SLEEF's 1-ulp AVX2 functions.
//
// Elementary/<Function>/Orvanta and Elementary/<Function>/Runtime call the
// scalar function once per element of an array of typical arguments (angles in
// [-pi, pi], sines in [-1, 1], exponents in [-20, 20]).
// Elementary/<Function>Vector/Sse2 and .../Avx2 run the branch-free kernel
// over the whole array and then repair the rare elements in a scalar pass (run
// only when the vector pass marked one), in SSE2's two lanes and AVX2's four (the
// AVX2 rows only where the processor has it); .../Sleef runs SLEEF's 1-ulp AVX2
// function over the same array, four elements a call (only when the benchmarks
// were built with SLEEF, Debian's libsleef-dev, and the processor has AVX2).
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_common.h"
#include "elementary/elementary.h"
#include "elementary/elementary_arrays.h"
#include "elementary/kernel_loops.h"

namespace orvanta_bench {
namespace {

// The fixed seed repeats the same engine sequence on each run, so timings of data-dependent
// functions can be compared between runs.
std::vector<double> UniformValues(std::size_t n, double lo, double hi, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = d(engine);
  return v;
}

constexpr double kPi = 3.141592653589793;

// Times f one element at a time. Allocation happens before the loop and stays out of the clock,
// and the item count is iterations times elements, so the items per second describe one call and
// not one pass over the array.
template <class F>
void PerCall(benchmark::State& state, const std::vector<double>& x, F f) {
  std::vector<double> out(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = f(x[i]);
    // Exposes the buffer to the optimiser as used; together with the clobber it forces the stores
    // to happen. Without the pair the results are never read, and a function the compiler can see
    // through might be dropped from the loop.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(x.size()));
}

// The two-argument form of PerCall. The loop runs over the length of x, so y must hold at least as
// many elements, and f receives y first, as atan2 does.
template <class F>
void PerCall2(benchmark::State& state, const std::vector<double>& y, const std::vector<double>& x, F f) {
  std::vector<double> out(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = f(y[i], x[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(x.size()));
}

// One call each, as the runtime's functions are called: an inline call in a
// loop could be vectorised, which the Vector benchmarks measure instead.
[[gnu::noinline]] double CallSin(double x) { return orvanta::Sin(x); }
[[gnu::noinline]] double CallCos(double x) { return orvanta::Cos(x); }
[[gnu::noinline]] double CallAsin(double x) { return orvanta::Asin(x); }
[[gnu::noinline]] double CallAtan2(double y, double x) { return orvanta::Atan2(y, x); }
[[gnu::noinline]] double CallExp(double x) { return orvanta::Exp(x); }

// The library's kernel loops (elementary/kernel_loops.h), compiled here at each
// vector width.
using orvanta::elementary::AsinOfEach;
using orvanta::elementary::Atan2OfEach;
using orvanta::elementary::ExpOfEach;
using orvanta::elementary::SinCosOfEach;

}  // namespace

// Out of line, so that the compiler's vectorisation report (-fopt-info-vec)
// and the disassembly name them.
[[gnu::noinline]] void SinCosVectorSse2(const double* x, double* s, double* c, std::size_t n) {
  SinCosOfEach(x, s, c, n);
}
[[gnu::noinline]] void AsinVectorSse2(const double* x, double* out, std::size_t n) { AsinOfEach(x, out, n); }
[[gnu::noinline]] void Atan2VectorSse2(const double* y, const double* x, double* out, std::size_t n) {
  Atan2OfEach(y, x, out, n);
}
[[gnu::noinline]] void ExpVectorSse2(const double* x, double* out, std::size_t n) { ExpOfEach(x, out, n); }

#if defined(__x86_64__) || defined(__i386__)
#define ORVANTA_BENCH_AVX2 1
[[gnu::noinline, gnu::target("avx2")]] void SinCosVectorAvx2(const double* x, double* s, double* c, std::size_t n) {
  SinCosOfEach(x, s, c, n);
}
[[gnu::noinline, gnu::target("avx2")]] void AsinVectorAvx2(const double* x, double* out, std::size_t n) {
  AsinOfEach(x, out, n);
}
[[gnu::noinline, gnu::target("avx2")]] void Atan2VectorAvx2(const double* y, const double* x, double* out,
                                                            std::size_t n) {
  Atan2OfEach(y, x, out, n);
}
[[gnu::noinline, gnu::target("avx2")]] void ExpVectorAvx2(const double* x, double* out, std::size_t n) {
  ExpOfEach(x, out, n);
}
#endif

}  // namespace orvanta_bench

#if defined(ORVANTA_BENCH_SLEEF) && defined(ORVANTA_BENCH_AVX2)
// SLEEF's header declares its AVX2 functions only when the whole file targets
// AVX; these are their declarations, for the loops below alone.
#include <immintrin.h>

extern "C" {
typedef struct {
  __m256d x, y;
} Sleef___m256d_2;
[[gnu::target("avx2")]] Sleef___m256d_2 Sleef_sincosd4_u10avx2(__m256d);
[[gnu::target("avx2")]] __m256d Sleef_asind4_u10avx2(__m256d);
[[gnu::target("avx2")]] __m256d Sleef_atan2d4_u10avx2(__m256d, __m256d);
[[gnu::target("avx2")]] __m256d Sleef_expd4_u10avx2(__m256d);
}

#pragma GCC push_options
#pragma GCC target("avx2")
namespace orvanta_bench {

// n a multiple of 4.
[[gnu::noinline]] void SinCosSleef(const double* x, double* s, double* c, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const Sleef___m256d_2 v = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(x + i));
    _mm256_storeu_pd(s + i, v.x);
    _mm256_storeu_pd(c + i, v.y);
  }
}
[[gnu::noinline]] void AsinSleef(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) _mm256_storeu_pd(out + i, Sleef_asind4_u10avx2(_mm256_loadu_pd(x + i)));
}
[[gnu::noinline]] void Atan2Sleef(const double* y, const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    _mm256_storeu_pd(out + i, Sleef_atan2d4_u10avx2(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
  }
}
[[gnu::noinline]] void ExpSleef(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) _mm256_storeu_pd(out + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(x + i)));
}

}  // namespace orvanta_bench
#pragma GCC pop_options
#define ORVANTA_BENCH_SLEEF_ROWS 1
#endif

namespace orvanta_bench {
namespace {

constexpr std::size_t kCalls = 4096;  // a multiple of SLEEF's four lanes

using UnaryLoop = void (*)(const double*, double*, std::size_t);
using SinCosLoopFn = void (*)(const double*, double*, double*, std::size_t);
using BinaryLoop = void (*)(const double*, const double*, double*, std::size_t);

// The four vector rows of one implementation ("Sse2", "Avx2", "Sleef").
void RegisterVectorRows(const char* implementation, SinCosLoopFn sin_cos, UnaryLoop asin, BinaryLoop atan2,
                        UnaryLoop exp, const std::vector<double>& angles, const std::vector<double>& sines,
                        const std::vector<double>& ys, const std::vector<double>& xs,
                        const std::vector<double>& exponents) {
  auto reg = [implementation](const char* function, auto body) {
    const std::string name = std::string("Elementary/") + function + "Vector/" + implementation;
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) {
      std::vector<double> first(kCalls), second(kCalls);
      for (auto _ : s) {
        body(first.data(), second.data());
        benchmark::ClobberMemory();
      }
      s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * static_cast<std::int64_t>(kCalls));
    })->Unit(benchmark::kNanosecond);
  };
  reg("SinCos", [sin_cos, &angles](double* s, double* c) { sin_cos(angles.data(), s, c, kCalls); });
  reg("Asin", [asin, &sines](double* out, double*) { asin(sines.data(), out, kCalls); });
  reg("Atan2", [atan2, &ys, &xs](double* out, double*) { atan2(ys.data(), xs.data(), out, kCalls); });
  reg("Exp", [exp, &exponents](double* out, double*) { exp(exponents.data(), out, kCalls); });
}

const bool registered = [] {
  // Static storage lets the lambdas below name the arrays without capturing them and keeps the
  // arrays alive until the benchmarks run, well after this initialiser has returned. The seeds
  // differ on purpose of independence: with one seed for ys and xs each pair would have y == x,
  // and atan2 would return just pi/4 or -3 pi/4.
  static const std::vector<double> angles = UniformValues(kCalls, -kPi, kPi, 1);
  static const std::vector<double> sines = UniformValues(kCalls, -1.0, 1.0, 2);
  static const std::vector<double> ys = UniformValues(kCalls, -1.0, 1.0, 3);
  static const std::vector<double> xs = UniformValues(kCalls, -1.0, 1.0, 4);
  static const std::vector<double> exponents = UniformValues(kCalls, -20.0, 20.0, 5);
  // The printed time is for one iteration, a pass over all 4096 elements; the cost per element is
  // in the items per second. A pass of 40960 ns, for example, means 10 ns per element.
  auto reg = [](const char* name, auto fn) { benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kNanosecond); };

  reg("Elementary/Sin/Orvanta", [](benchmark::State& s) { PerCall(s, angles, [](double v) { return CallSin(v); }); });
  reg("Elementary/Sin/Runtime", [](benchmark::State& s) { PerCall(s, angles, [](double v) { return std::sin(v); }); });
  reg("Elementary/Cos/Orvanta", [](benchmark::State& s) { PerCall(s, angles, [](double v) { return CallCos(v); }); });
  reg("Elementary/Cos/Runtime", [](benchmark::State& s) { PerCall(s, angles, [](double v) { return std::cos(v); }); });
  reg("Elementary/Asin/Orvanta", [](benchmark::State& s) { PerCall(s, sines, [](double v) { return CallAsin(v); }); });
  reg("Elementary/Asin/Runtime", [](benchmark::State& s) { PerCall(s, sines, [](double v) { return std::asin(v); }); });
  reg("Elementary/Atan2/Orvanta", [](benchmark::State& s) {
    PerCall2(s, ys, xs, [](double y, double x) { return CallAtan2(y, x); });
  });
  reg("Elementary/Atan2/Runtime", [](benchmark::State& s) {
    PerCall2(s, ys, xs, [](double y, double x) { return std::atan2(y, x); });
  });
  reg("Elementary/Exp/Orvanta", [](benchmark::State& s) { PerCall(s, exponents, [](double v) { return CallExp(v); }); });
  reg("Elementary/Exp/Runtime", [](benchmark::State& s) { PerCall(s, exponents, [](double v) { return std::exp(v); }); });

  RegisterVectorRows("Sse2", SinCosVectorSse2, AsinVectorSse2, Atan2VectorSse2, ExpVectorSse2, angles, sines, ys, xs,
                     exponents);
#ifdef ORVANTA_BENCH_AVX2
  if (orvanta::ElementaryArraysUseWideVectors()) {
    RegisterVectorRows("Avx2", SinCosVectorAvx2, AsinVectorAvx2, Atan2VectorAvx2, ExpVectorAvx2, angles, sines, ys,
                       xs, exponents);
#ifdef ORVANTA_BENCH_SLEEF_ROWS
    RegisterVectorRows("Sleef", SinCosSleef, AsinSleef, Atan2Sleef, ExpSleef, angles, sines, ys, xs, exponents);
#endif
  }
#endif
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
