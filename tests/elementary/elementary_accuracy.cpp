// Accuracy of the library's elementary functions against MPFR: for each
// function, random arguments from several families (uniform in value, uniform
// in exponent over the whole double range, next to the reduction boundaries and
// the exact points) and every special value. Reports the largest error in ulps
// of the exact value and how often the result is not the correctly rounded one.
//
// atan2 is also checked at known hard arguments and on every pair of integer
// multiples of the smallest subnormal i 2^-1074, j 2^-1074 with 0 <= i, j <= P
// in all four quadrants, where a product of the reduction with one of them
// would underflow.
//
//   elementary_accuracy [--samples N] [--threads T] [--seed S] [--subnormal-pairs P]
//
// N is the number of random arguments per function (default 200000), P the
// bound of the scan (default 256). The exit status is 1 when any error exceeds
// 1 ulp or a special value differs from MPFR's (sign of zero and NaN
// included).
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "elementary/elementary.h"

namespace {

constexpr mpfr_prec_t kPrecision = 192;

struct Tally {
  std::uint64_t samples = 0;
  std::uint64_t not_correctly_rounded = 0;
  double max_ulps = 0.0;
  double worst_x = 0.0;
  double worst_y = 0.0;

  void Merge(const Tally& other) {
    samples += other.samples;
    not_correctly_rounded += other.not_correctly_rounded;
    if (other.max_ulps > max_ulps) {
      max_ulps = other.max_ulps;
      worst_x = other.worst_x;
      worst_y = other.worst_y;
    }
  }
};

// The error of got in ulps of the exact value (the ulp of its binade, the
// subnormal ulp below 2^-1022), and whether got is the correctly rounded value.
struct Measurement {
  double ulps;
  bool correctly_rounded;
};

class Reference {
 public:
  Reference() {
    mpfr_inits2(kPrecision, x_, y_, exact_, diff_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Reference() { mpfr_clears(x_, y_, exact_, diff_, static_cast<mpfr_ptr>(nullptr)); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

  Measurement Measure(Unary f, double x, double got) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    f(exact_, x_, MPFR_RNDN);
    return Compare(got);
  }
  Measurement Measure(Binary f, double y, double x, double got) {
    mpfr_set_d(y_, y, MPFR_RNDN);
    mpfr_set_d(x_, x, MPFR_RNDN);
    f(exact_, y_, x_, MPFR_RNDN);
    return Compare(got);
  }
  double CorrectlyRounded() { return mpfr_get_d(exact_, MPFR_RNDN); }

 private:
  Measurement Compare(double got) {
    const double rounded = mpfr_get_d(exact_, MPFR_RNDN);
    const bool same = std::memcmp(&rounded, &got, sizeof got) == 0 || (std::isnan(rounded) && std::isnan(got));
    if (mpfr_nan_p(exact_) || mpfr_inf_p(exact_) || !std::isfinite(got)) {
      return {same ? 0.0 : std::numeric_limits<double>::infinity(), same};
    }
    if (mpfr_zero_p(exact_)) return {got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity(), same};
    const long exponent = std::max<long>(mpfr_get_exp(exact_), -1021);  // exact in [2^(e-1), 2^e)
    mpfr_set_d(diff_, got, MPFR_RNDN);
    mpfr_sub(diff_, diff_, exact_, MPFR_RNDN);
    mpfr_mul_2si(diff_, diff_, 53 - exponent, MPFR_RNDN);
    return {std::fabs(mpfr_get_d(diff_, MPFR_RNDN)), same};
  }

  mpfr_t x_, y_, exact_, diff_;
};

// Random doubles of the families the functions are checked on.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}

  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
  std::uint64_t Integer(std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(engine_);
  }
  double Sign() { return Integer(0, 1) ? -1.0 : 1.0; }
  // Any positive finite double with its biased exponent uniform in [lo, hi]
  // (0 gives the subnormals) and a uniform mantissa.
  double UniformExponent(int lo, int hi) {
    const std::uint64_t exponent = Integer(static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi));
    const std::uint64_t bits = (exponent << 52) | Integer(0, (1ull << 52) - 1);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }
  // x moved by up to `steps` ulps either way.
  double Around(double x, int steps) {
    const int n = static_cast<int>(Integer(0, 2 * static_cast<std::uint64_t>(steps))) - steps;
    for (int i = 0; i < std::abs(n); ++i) x = std::nextafter(x, n > 0 ? INFINITY : -INFINITY);
    return x;
  }

 private:
  std::mt19937_64 engine_;
};

// The double nearest to k * pi / d, computed in MPFR.
double NearestMultipleOfPi(double k, int d) {
  mpfr_t v;
  mpfr_init2(v, kPrecision);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_d(v, v, k, MPFR_RNDN);
  mpfr_div_si(v, v, d, MPFR_RNDN);
  const double result = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return result;
}

double SinArgument(Draw& draw) {
  switch (draw.Integer(0, 6)) {
    case 0: return draw.Uniform(-8.0, 8.0);
    case 1: return draw.Uniform(-0x1p20, 0x1p20);
    case 2: return draw.Sign() * draw.UniformExponent(0, 2046);
    case 3: return draw.Sign() * draw.UniformExponent(900, 1100);  // the moderate range, densely
    case 4: {  // next to a multiple of pi/2 (quadrant boundaries: cancellation)
      const double k = std::floor(std::ldexp(1.0, static_cast<int>(draw.Integer(0, 60))) * draw.Uniform(0.5, 1.0));
      return draw.Sign() * draw.Around(NearestMultipleOfPi(k, 2), 3);
    }
    case 5: {  // next to an odd multiple of pi/4 (where the quadrant changes)
      const double k = 2.0 * std::floor(std::ldexp(1.0, static_cast<int>(draw.Integer(0, 22))) * draw.Uniform(0.5, 1.0)) + 1.0;
      return draw.Sign() * draw.Around(NearestMultipleOfPi(k, 4), 3);
    }
    default: return draw.Sign() * draw.UniformExponent(1043, 2046);  // huge: |x| >= 2^20
  }
}

double AsinArgument(Draw& draw) {
  switch (draw.Integer(0, 4)) {
    case 0: return draw.Uniform(-1.0, 1.0);
    case 1: return draw.Sign() * draw.UniformExponent(0, 1022);
    case 2:  // the ends of the ranges and of the table's rows
      return draw.Sign() * draw.Around((2.0 * draw.Integer(64, 108) + 1.0) / 256.0, 1000);
    case 3: return draw.Sign() * (1.0 - draw.UniformExponent(0, 1021));  // next to +-1
    default: return draw.Sign() * draw.Uniform(0.45, 1.0);
  }
}

struct Pair {
  double y;
  double x;
};

Pair Atan2Arguments(Draw& draw) {
  switch (draw.Integer(0, 6)) {
    case 0: return {draw.Uniform(-1.0, 1.0), draw.Uniform(-1.0, 1.0)};
    case 1: return {draw.Sign() * draw.UniformExponent(0, 2046), draw.Sign() * draw.UniformExponent(0, 2046)};
    case 2: {  // exponents close together, anywhere in the range
      const int e = static_cast<int>(draw.Integer(1, 2040));
      return {draw.Sign() * draw.UniformExponent(e, e + 4), draw.Sign() * draw.UniformExponent(e, e + 4)};
    }
    case 3: {  // ratio next to tan(pi/8), where the reduction changes: a few ulps or 2^-12 away
      const double x = draw.Sign() * draw.UniformExponent(1, 2040);
      const double split = std::fabs(x) * orvanta::elementary::kTanPiOver8;
      return {draw.Sign() * (draw.Integer(0, 1) ? draw.Around(split, 4) : split * (1.0 + draw.Uniform(-0x1p-12, 0x1p-12))), x};
    }
    case 4: {  // ratio next to 1
      const double x = draw.Sign() * draw.UniformExponent(1, 2045);
      return {draw.Sign() * draw.Around(std::fabs(x), 8), x};
    }
    case 5: return {draw.Sign() * draw.UniformExponent(0, 60), draw.Sign() * draw.UniformExponent(960, 2046)};
    default:  // both subnormal or among the smallest normals
      return {draw.Sign() * draw.UniformExponent(0, 3), draw.Sign() * draw.UniformExponent(0, 3)};
  }
}

double ExpArgument(Draw& draw) {
  switch (draw.Integer(0, 5)) {
    case 0: return draw.Uniform(-745.2, 709.8);
    case 1: return draw.Sign() * draw.UniformExponent(0, 1032);  // |x| < 2^10, every binade
    case 2: return draw.Uniform(-745.2, -708.3);  // subnormal results
    case 3: return draw.Around(709.782712893384, 1000);  // overflow threshold
    case 4: {  // next to (k + 1/2) ln2, where k changes
      const double k = std::floor(draw.Uniform(-1075.0, 1024.0)) + 0.5;
      return draw.Around(k * 0.6931471805599453, 4);
    }
    default: return draw.Uniform(-1.0, 1.0);
  }
}

struct Check {
  const char* name;
  std::function<void(Draw&, Reference&, Tally&)> sample;
};

void Record(Tally& tally, Measurement m, double x, double y = 0.0) {
  ++tally.samples;
  if (!m.correctly_rounded) ++tally.not_correctly_rounded;
  if (m.ulps > tally.max_ulps) {
    tally.max_ulps = m.ulps;
    tally.worst_x = x;
    tally.worst_y = y;
  }
}

std::vector<Check> Checks() {
  return {
      {"sin", [](Draw& d, Reference& r, Tally& t) { const double x = SinArgument(d); Record(t, r.Measure(mpfr_sin, x, orvanta::Sin(x)), x); }},
      {"cos", [](Draw& d, Reference& r, Tally& t) { const double x = SinArgument(d); Record(t, r.Measure(mpfr_cos, x, orvanta::Cos(x)), x); }},
      {"asin", [](Draw& d, Reference& r, Tally& t) { const double x = AsinArgument(d); Record(t, r.Measure(mpfr_asin, x, orvanta::Asin(x)), x); }},
      {"atan2", [](Draw& d, Reference& r, Tally& t) {
         const Pair p = Atan2Arguments(d);
         Record(t, r.Measure(mpfr_atan2, p.y, p.x, orvanta::Atan2(p.y, p.x)), p.y, p.x);
       }},
      {"exp", [](Draw& d, Reference& r, Tally& t) { const double x = ExpArgument(d); Record(t, r.Measure(mpfr_exp, x, orvanta::Exp(x)), x); }},
  };
}

// Every special value of one argument, and all their pairs for atan2.
std::vector<double> SpecialValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0, 0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp-1023, 0x1p-26, 0x1p-27, 0.5,
                           0x1.02p-1, 0x1.b2p-1, 1.0,  // 129/256, 217/256: where asin's ranges meet
                           0x1.fffffffffffffp-1, 0x1.0000000000001p0, 2.0, 0x1p20, 0x1.fffffffffffffp19,
                           709.782712893384, 709.7827128933841, -708.3964185322641, -745.1332191019411,
                           -745.1332191019412, 1e300, 0x1.fffffffffffffp1023, inf, std::nan("")};
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

int CheckSpecials() {
  Reference reference;
  int failures = 0;
  // The values IEEE 754 and C99 Annex F define (zeros, infinities, NaN, the
  // exact points +-1) must be exact to the bit; every other special argument
  // within 1 ulp like any sample.
  auto defined = [](double v) { return v == 0.0 || std::isinf(v) || std::isnan(v) || std::fabs(v) == 1.0; };
  auto report = [&](const char* name, double y, double x, double got, Measurement m) {
    const double want = reference.CorrectlyRounded();
    const bool same = std::memcmp(&want, &got, sizeof got) == 0 || (std::isnan(want) && std::isnan(got));
    const bool exact_required = defined(want) || defined(y) || defined(x);
    if (exact_required ? !same : !(m.ulps <= 1.0)) {
      std::printf("special %s(%a, %a): got %a, correctly rounded %a\n", name, y, x, got, want);
      ++failures;
    }
  };
  for (const double x : SpecialValues()) {
    const double finite = 0.5;  // a second argument that requires nothing of the unary functions
    report("sin", x, finite, orvanta::Sin(x), reference.Measure(mpfr_sin, x, orvanta::Sin(x)));
    report("cos", x, finite, orvanta::Cos(x), reference.Measure(mpfr_cos, x, orvanta::Cos(x)));
    report("asin", x, finite, orvanta::Asin(x), reference.Measure(mpfr_asin, x, orvanta::Asin(x)));
    report("exp", x, finite, orvanta::Exp(x), reference.Measure(mpfr_exp, x, orvanta::Exp(x)));
    for (const double y : SpecialValues()) {
      report("atan2", y, x, orvanta::Atan2(y, x), reference.Measure(mpfr_atan2, y, x, orvanta::Atan2(y, x)));
    }
  }
  return failures;
}

// atan2(+-i 2^-1074, +-j 2^-1074) for every 0 <= i, j <= bound but (0, 0),
// rows of i shared out among the threads.
Tally ScanSubnormalPairs(std::uint64_t bound, unsigned threads) {
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Reference reference;
      for (std::uint64_t i = t; i <= bound; i += threads) {
        for (std::uint64_t j = 0; j <= bound; ++j) {
          if (i == 0 && j == 0) continue;
          for (const double sy : {1.0, -1.0}) {
            for (const double sx : {1.0, -1.0}) {
              const double y = sy * static_cast<double>(i) * 0x1p-1074;
              const double x = sx * static_cast<double>(j) * 0x1p-1074;
              Record(tallies[t], reference.Measure(mpfr_atan2, y, x, orvanta::Atan2(y, x)), y, x);
            }
          }
        }
      }
      mpfr_free_cache();
    });
  }
  for (std::thread& w : workers) w.join();
  Tally total;
  for (const Tally& t : tallies) total.Merge(t);
  return total;
}

void PrintRow(const char* name, const Tally& total) {
  std::printf("%-6s %12llu %10.4f %12llu %10.2e  %a %a\n", name, static_cast<unsigned long long>(total.samples),
              total.max_ulps, static_cast<unsigned long long>(total.not_correctly_rounded),
              static_cast<double>(total.not_correctly_rounded) /
                  static_cast<double>(std::max<std::uint64_t>(1, total.samples)),
              total.worst_x, total.worst_y);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t samples = 200000;
  unsigned threads = 4;
  std::uint64_t seed = 20261223;
  std::uint64_t subnormal_pairs = 256;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--samples") {
      samples = value;
    } else if (flag == "--threads") {
      threads = static_cast<unsigned>(std::max<std::uint64_t>(1, value));
    } else if (flag == "--seed") {
      seed = value;
    } else if (flag == "--subnormal-pairs") {
      subnormal_pairs = value;
    } else {
      std::fprintf(stderr, "elementary_accuracy: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  int status = 0;
  const int special_failures = CheckSpecials();
  std::printf("special values: %d differ from MPFR's correctly rounded result\n", special_failures);
  if (special_failures != 0) status = 1;

  std::printf("%-6s %12s %10s %12s %10s  %s\n", "", "samples", "max ulps", "not CR", "fraction", "worst argument");
  const std::vector<Check> checks = Checks();
  for (std::size_t c = 0; c < checks.size(); ++c) {
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        Draw draw(seed * 1000003u + c * 101u + t);
        Reference reference;
        const std::uint64_t share = samples / threads + (t < samples % threads ? 1 : 0);
        for (std::uint64_t i = 0; i < share; ++i) checks[c].sample(draw, reference, tallies[t]);
        mpfr_free_cache();  // the caches (pi, ...) of this thread
      });
    }
    for (std::thread& w : workers) w.join();
    Tally total;
    for (const Tally& t : tallies) total.Merge(t);
    PrintRow(checks[c].name, total);
    if (!(total.max_ulps <= 1.0)) status = 1;
  }
  // Arguments with larger errors than the samples show, found by an
  // independent sampler (next to atan2's octant split at tan(pi/8)).
  {
    Reference reference;
    Tally hard;
    for (const Pair p : {Pair{0x1.6bd1be15d3fe5p-424, 0x1.b72b335946886p-423}}) {
      Record(hard, reference.Measure(mpfr_atan2, p.y, p.x, orvanta::Atan2(p.y, p.x)), p.y, p.x);
    }
    std::printf("atan2 at the known hard arguments:\n");
    PrintRow("atan2", hard);
    if (!(hard.max_ulps <= 1.0)) status = 1;
  }
  const Tally scan = ScanSubnormalPairs(subnormal_pairs, threads);
  std::printf("atan2 of i 2^-1074, j 2^-1074 for 0 <= i, j <= %llu, all four quadrants:\n",
              static_cast<unsigned long long>(subnormal_pairs));
  PrintRow("atan2", scan);
  if (!(scan.max_ulps <= 1.0)) status = 1;
  mpfr_free_cache();
  return status;
}
