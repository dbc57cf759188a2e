// The library's elementary functions against the C runtime's, per call, and the
// two-pass array loop that vectorises.
//
// Elementary/<Function>/Orvanta and Elementary/<Function>/Runtime call the
// scalar function once per element of an array of typical arguments (angles in
// [-pi, pi], sines in [-1, 1], exponents in [-20, 20]). Elementary/*Array/Sse2
// run the branch-free kernel over the whole array in this file's loops (SSE2
// vectors of two) and then repair the rare elements in a scalar pass;
// Elementary/*Array/Library call the library's array functions, which take
// the AVX2 path (four lanes) where the processor has it.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_common.h"
#include "elementary/elementary.h"
#include "elementary/elementary_arrays.h"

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
// loop could be vectorised, which the Array benchmarks measure instead.
[[gnu::noinline]] double CallSin(double x) { return orvanta::Sin(x); }
[[gnu::noinline]] double CallCos(double x) { return orvanta::Cos(x); }
[[gnu::noinline]] orvanta::SinCosResult CallSinCos(double x) { return orvanta::SinCos(x); }
[[gnu::noinline]] double CallAsin(double x) { return orvanta::Asin(x); }
[[gnu::noinline]] double CallAtan2(double y, double x) { return orvanta::Atan2(y, x); }
[[gnu::noinline]] double CallExp(double x) { return orvanta::Exp(x); }

}  // namespace

// The vectorised loops, out of line so that the compiler's vectorisation
// report (-fopt-info-vec) and the disassembly name them.
[[gnu::noinline]] void SinCosArraySse2(const double* x, double* s, double* c, std::size_t n) {
  // The kernel is applied to each element without testing it, which keeps the loop free of
  // branches and open to vectorisation. Values for arguments outside the kernel's domain are
  // provisional until the second loop.
  for (std::size_t i = 0; i < n; ++i) {
    const orvanta::SinCosResult v = orvanta::elementary::SinCosKernel(x[i]);
    s[i] = v.sin;
    c[i] = v.cos;
  }
  // Has to follow the first loop, since it overwrites what that loop stored. It tests x again, so
  // neither s nor c may share memory with x: the test would then see a sine or cosine instead of
  // the argument.
  for (std::size_t i = 0; i < n; ++i) {
    if (!orvanta::elementary::InSinCosKernelDomain(x[i])) {
      const orvanta::SinCosResult v = orvanta::SinCos(x[i]);
      s[i] = v.sin;
      c[i] = v.cos;
    }
  }
}

[[gnu::noinline]] void AsinArraySse2(const double* x, double* out, std::size_t n) {
  // A single pass with no domain test, so each element keeps the kernel's value.
  for (std::size_t i = 0; i < n; ++i) out[i] = orvanta::elementary::AsinKernel(x[i]);
}

[[gnu::noinline]] void Atan2ArraySse2(const double* y, const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = orvanta::elementary::Atan2Kernel(y[i], x[i]);
  // The domain depends on the pair, so both y[i] and x[i] are tested, and both must still be
  // unchanged: out may not overlap either input.
  for (std::size_t i = 0; i < n; ++i) {
    if (!orvanta::elementary::InAtan2KernelDomain(y[i], x[i])) out[i] = orvanta::Atan2(y[i], x[i]);
  }
}

[[gnu::noinline]] void ExpArraySse2(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = orvanta::elementary::ExpKernel(x[i]);
}

namespace {

// A fixed count: these benchmarks register no size argument. Each array takes 4096 * 8 bytes = 32
// KiB.
constexpr std::size_t kCalls = 4096;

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
  reg("Elementary/SinCos/Orvanta", [](benchmark::State& s) {
    // PerCall stores one double per element, so the two results are added to keep both in use. The
    // runtime version makes the same addition, so it weighs equally on both sides.
    PerCall(s, angles, [](double v) { const orvanta::SinCosResult r = CallSinCos(v); return r.sin + r.cos; });
  });
  reg("Elementary/SinCos/Runtime", [](benchmark::State& s) {
    PerCall(s, angles, [](double v) { return std::sin(v) + std::cos(v); });
  });
  // The arguments stay within [-1, 1], where the arcsine is defined.
  reg("Elementary/Asin/Orvanta", [](benchmark::State& s) { PerCall(s, sines, [](double v) { return CallAsin(v); }); });
  reg("Elementary/Asin/Runtime", [](benchmark::State& s) { PerCall(s, sines, [](double v) { return std::asin(v); }); });
  reg("Elementary/Atan2/Orvanta", [](benchmark::State& s) {
    PerCall2(s, ys, xs, [](double y, double x) { return CallAtan2(y, x); });
  });
  reg("Elementary/Atan2/Runtime", [](benchmark::State& s) {
    PerCall2(s, ys, xs, [](double y, double x) { return std::atan2(y, x); });
  });
  // Over [-20, 20] the results run from about 2e-9 to 4.9e8, far from overflow and underflow, so
  // the ordinary path is what gets timed.
  reg("Elementary/Exp/Orvanta", [](benchmark::State& s) { PerCall(s, exponents, [](double v) { return CallExp(v); }); });
  reg("Elementary/Exp/Runtime", [](benchmark::State& s) { PerCall(s, exponents, [](double v) { return std::exp(v); }); });

  // The array benchmarks write their own timing loops and so need their own item count. It is
  // called after the loop, when the iteration count is final. The lambdas capture it by value
  // because it is a local of this initialiser, gone by the time they run.
  auto items = [](benchmark::State& s) {
    s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * static_cast<std::int64_t>(kCalls));
  };
  reg("Elementary/SinCosArray/Sse2", [items](benchmark::State& s) {
    // Allocated and zeroed before the loop, so that neither the allocation nor the first touch of
    // the pages is timed.
    std::vector<double> sn(kCalls), cs(kCalls);
    for (auto _ : s) {
      SinCosArraySse2(angles.data(), sn.data(), cs.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/AsinArray/Sse2", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      AsinArraySse2(sines.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/Atan2Array/Sse2", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      Atan2ArraySse2(ys.data(), xs.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/ExpArray/Sse2", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      ExpArraySse2(exponents.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  // From here on the inputs, the count and the timing loop match the Sse2 versions; the called
  // function is the one difference, so the times compare directly.
  reg("Elementary/SinCosArray/Library", [items](benchmark::State& s) {
    std::vector<double> sn(kCalls), cs(kCalls);
    for (auto _ : s) {
      orvanta::SinCosArray(angles.data(), sn.data(), cs.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/AsinArray/Library", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      orvanta::AsinArray(sines.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/Atan2Array/Library", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      // Argument order is y, x, then the output; all are double pointers, so a swap of the inputs
      // would compile and give other angles.
      orvanta::Atan2Array(ys.data(), xs.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  reg("Elementary/ExpArray/Library", [items](benchmark::State& s) {
    std::vector<double> out(kCalls);
    for (auto _ : s) {
      orvanta::ExpArray(exponents.data(), out.data(), kCalls);
      benchmark::ClobberMemory();
    }
    items(s);
  });
  return true;
}();

}  // namespace
}  // namespace orvanta_bench
