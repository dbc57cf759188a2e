#include "targets.h"

#include <cstdint>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "bench_common.h"

namespace orvanta_bench {
namespace {

// Each series export and the internal per-sample operation it runs.
struct SeriesOp {
  // Bare export name; WriteReport puts the group "Series/" in front and Key adds the size.
  const char* series;
  // Must match the registered benchmark name to the letter, including "+" and "(adaptive)". It is
  // looked up under "Op/" for kSeriesOps and under "Runtime/" for kConversions.
  const char* op;
  bool strict;  // held to the tighter limit at every size (the Mahony and RK4 series)
};
constexpr SeriesOp kSeriesOps[] = {
    {"GetQuaternionSeriesFromYawPitchRollSeries", "QuaternionFromYawPitchRoll", false},
    {"QuaternionSeriesRotateVector3", "RotateVector3", false},
    {"GetYawPitchRollSeries", "YawPitchRollFromQuaternion", false},
    {"GetBodyQuaternionSeries", "BodyRelativeQuaternion", false},
    {"GetBodyYawPitchRollSeries", "BodyRelativeQuaternion+YawPitchRollFromQuaternion", false},
    {"GetWorldQuaternionSeries", "WorldRelativeQuaternion", false},
    {"GetWorldYawPitchRollSeries", "WorldRelativeQuaternion+YawPitchRollFromQuaternion", false},
    {"UpdateQuaternionSeriesByGyro", "IntegrateGyroEuler", false},
    {"UpdateQuaternionSeriesByGyroRK4", "IntegrateGyroRK4", true},
    {"UpdateYawPitchRollSeriesByGyro", "IntegrateGyroEuler+YawPitchRollFromQuaternion", false},
    {"UpdateYawPitchRollSeriesByGyroRK4", "IntegrateGyroRK4+YawPitchRollFromQuaternion", true},
    {"UpdateQuaternionSeriesByMahony", "MahonyStep", true},
    {"UpdateYawPitchRollSeriesByMahony", "MahonyStep+YawPitchRollFromQuaternion", true},
    {"UpdateQuaternionSeriesByMahonyAdaptive", "MahonyStep(adaptive)", true},
    {"UpdateYawPitchRollSeriesByMahonyAdaptive", "MahonyStep(adaptive)+YawPitchRollFromQuaternion", true},
};

// The two conversion series, vectorised over the library's elementary
// functions, against their operation on the C runtime's, sample by sample.
constexpr SeriesOp kConversions[] = {
    {"GetYawPitchRollSeries", "YawPitchRollFromQuaternion", false},
    {"GetQuaternionSeriesFromYawPitchRollSeries", "QuaternionFromYawPitchRoll", false},
};

// Each per-sample filter export and the work of one sample in a series: the
// series' step, and for the angle forms one single-sample conversion besides.
// The angle series convert whole blocks in vectorised passes, which one
// sample cannot use; the per-sample call is held to the filter step it shares
// with the series plus the conversion it must make alone.
struct StepOfSeries {
  const char* single;
  // A quaternion series even for the angle exports, since the conversion is added separately.
  const char* series;
  const char* conversion;  // nullptr for the quaternion forms
};
constexpr StepOfSeries kFilterSteps[] = {
    {"UpdateQuaternionByMahony", "UpdateQuaternionSeriesByMahony", nullptr},
    {"UpdateYawPitchRollByMahony", "UpdateQuaternionSeriesByMahony", "GetYawPitchRoll"},
    {"UpdateQuaternionByMahonyAdaptive", "UpdateQuaternionSeriesByMahonyAdaptive", nullptr},
    {"UpdateYawPitchRollByMahonyAdaptive", "UpdateQuaternionSeriesByMahonyAdaptive", "GetYawPitchRoll"},
};

constexpr double kMahonyOverSqrtDivide = 8.0;
// The filter series over the textbook filter with one normalisation
// (Floor/MahonyOneNormalisation): fixed gain, adaptive gain, angle output.
constexpr double kMahonyOverTextbook = 1.5;
constexpr double kAdaptiveMahonyOverTextbook = 1.6;
constexpr double kMahonyAnglesOverTextbook = 2.2;
constexpr double kGyroSeriesOverLoop = 1.2;  // the first-order series over a plain loop of its step
constexpr double kColdOverWarm = 1.2;        // a calibration call on a cold machine over one on a warm
constexpr double kSingleOverSeries = 1.15;   // a per-sample filter call over the same work in a series
constexpr double kSeriesOverOp = 1.25;       // at n = 1e3
constexpr double kStrictSeriesOverOp = 1.1;  // Mahony and RK4 series, every n
constexpr double kSeriesGrowth = 1.5;        // 1e6 over 1e3
constexpr double kCalibrationGrowth = 1.3;   // 1e6 over 1e4
constexpr double kConversionOverRuntime = 0.7;  // the conversion series over the C runtime's loop
constexpr double kSingleConversionOverRuntime = 1.1;  // GetYawPitchRoll per sample over the C runtime's loop
constexpr double kOneCallOverRuntime = 1.0;  // an elementary function's single call over the C runtime's
constexpr double kVectorOverSleef = 1.0;     // a kernel loop per element over SLEEF's 1-ulp AVX2 function
// Both statistics limits are multiples of one plain pass over the same accelerometer array.
constexpr double kMeanOverSum = 3.0;
constexpr double kVarianceOverSum = 4.0;

// Builds the name under which a sized benchmark is stored, such as
// "Series/GetYawPitchRollSeries/1000".
std::string Key(const std::string& family, std::int64_t n) { return family + "/" + std::to_string(n); }

// An absent benchmark gives nullopt rather than 0, so callers can tell "did not run" from a
// measured time.
std::optional<double> Find(const SampleTimes& times, const std::string& key) {
  const auto it = times.find(key);
  if (it == times.end()) return std::nullopt;
  return it->second;
}

// Counts trailing zeros, so n has to be a power of ten: 1000 is divided three times and gives
// "1e3".
std::string SizeLabel(std::int64_t n) {
  int exponent = 0;
  for (std::int64_t v = n; v >= 10 && v % 10 == 0; v /= 10) ++exponent;
  return "1e" + std::to_string(exponent);
}

std::string Fixed(double v, int digits) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(digits) << v;
  return s.str();
}

// Per-sample times: one row per benchmark family, one column per size.
void WriteTimes(const SampleTimes& times, int repetitions, std::ostream& out) {
  // The vector keeps the order in which families first turn up in the sorted map; the set only
  // filters out repeats.
  std::vector<std::string> families;
  std::set<std::string> seen;
  for (const auto& [key, ns] : times) {
    // Cuts at the last slash, so "Stat/GetMeanNorm/1000" becomes "Stat/GetMeanNorm". A name that
    // ends in a slash loses just that slash, which the lookup below puts back.
    const std::string family = key.substr(0, key.rfind('/'));
    if (seen.insert(family).second) families.push_back(family);
  }
  out << "\n### Time per sample (ns, median of " << repetitions << " repetitions)\n\n";
  out << "| Benchmark | n = 1e3 / 1e4 | n = 1e5 | n = 1e6 | largest / smallest n |\n";
  out << "|---|---:|---:|---:|---:|\n";
  for (const std::string& family : families) {
    const bool calibration = family.rfind("Calibration/", 0) == 0;
    const std::vector<std::int64_t>& sizes = calibration ? kCalibrationSizes : kSeriesSizes;
    out << "| " << family;
    // Such names carry an empty size, as in "Elementary/Sin/Runtime/". The time goes into the
    // first column and three dashes fill the rest of the row.
    if (const std::optional<double> ns = Find(times, family + "/")) {  // one size only (the elementary functions)
      out << " | " << Fixed(*ns, *ns < 10 ? 2 : 1) << " | - | - | - |\n";
      continue;
    }
    // Smallest and largest size that were measured. Sizes that did not run print "-" and are
    // skipped here, so the growth spans what is left; with a single size it is 1.00.
    std::optional<double> first, last;
    for (std::int64_t n : sizes) {
      const std::optional<double> ns = Find(times, Key(family, n));
      out << " | " << (ns ? Fixed(*ns, *ns < 10 ? 2 : 1) : "-");
      if (ns && !first) first = ns;
      if (ns) last = ns;
    }
    out << " | " << (first && last ? Fixed(*last / *first, 2) : "-") << " |\n";
  }
}

// Writes target rows as they are tested and counts the misses. It keeps references to the times
// and the stream, so both must outlive it.
class TargetTable {
 public:
  // The heading goes out on construction, so the object must be created after the times table is
  // written and before the first Ratio call.
  explicit TargetTable(const SampleTimes& times, std::ostream& out) : times_(times), out_(out) {
    out_ << "\n### Targets (ratios of per-sample times in this run)\n\n";
    out_ << "| Target | Measured | Limit | Met |\n|---|---:|---:|---|\n";
  }

  // numerator / (denominator + addend) <= limit; a limit of 0 reports the
  // ratio only.
  void Ratio(const std::string& what, const std::string& numerator, const std::string& denominator, double limit,
             const std::string& addend = "") {
    // For 13 ns over 10 ns plus an addend of 2 ns the ratio is 13 / 12 = 1.08, which meets a limit
    // of 1.3.
    const std::optional<double> a = Find(times_, numerator), b = Find(times_, denominator);
    const std::optional<double> c = addend.empty() ? std::optional<double>(0.0) : Find(times_, addend);
    // A named addend that did not run also drops the row; counting it as 0 would make the ratio
    // too large.
    if (!a || !b || !c) return;
    const double ratio = *a / (*b + *c);
    // Compares the unrounded ratio: 1.304 against 1.3 is a miss although both print as 1.30.
    const bool met = limit <= 0.0 || ratio <= limit;
    if (!met) ++missed_;
    out_ << "| " << what << " | " << Fixed(ratio, 2) << " | " << (limit > 0.0 ? Fixed(limit, 2) : "report") << " | "
         << (limit > 0.0 ? (met ? "yes" : "**NO**") : "-") << " |\n";
  }

  int missed() const { return missed_; }

 private:
  const SampleTimes& times_;
  std::ostream& out_;
  int missed_ = 0;
};

// The heap peak of one call, one row per benchmark family that reports one.
void WritePeaks(const PeakBytes& peakBytes, std::ostream& out) {
  if (peakBytes.empty()) return;
  std::vector<std::string> families;
  for (const auto& [key, bytes] : peakBytes) {
    const std::string family = key.substr(0, key.rfind('/'));
    if (families.empty() || families.back() != family) families.push_back(family);
  }
  out << "\n### Heap peak of one call (KiB, through operator new)\n\n";
  out << "| Benchmark | n = 1e4 | n = 1e5 | n = 1e6 |\n|---|---:|---:|---:|\n";
  for (const std::string& family : families) {
    out << "| " << family;
    for (std::int64_t n : kCalibrationSizes) {
      const std::optional<double> bytes = Find(peakBytes, Key(family, n));
      out << " | " << (bytes ? Fixed(*bytes / 1024.0, 1) : "-");
    }
    out << " |\n";
  }
}

}  // namespace

int WriteReport(const SampleTimes& times, const PeakBytes& peakBytes, int repetitions, std::ostream& out) {
  WriteTimes(times, repetitions, out);
  WritePeaks(peakBytes, out);
  TargetTable table(times, out);
  for (std::int64_t n : kSeriesSizes) {
    table.Ratio("UpdateQuaternionSeriesByMahony / sqrt-and-divide, n = " + SizeLabel(n),
                Key("Series/UpdateQuaternionSeriesByMahony", n), Key("Floor/SqrtDivide", n), kMahonyOverSqrtDivide);
  }
  const std::pair<const char*, double> kOverTextbook[] = {
      {"UpdateQuaternionSeriesByMahony", kMahonyOverTextbook},
      {"UpdateQuaternionSeriesByMahonyAdaptive", kAdaptiveMahonyOverTextbook},
      {"UpdateYawPitchRollSeriesByMahony", kMahonyAnglesOverTextbook},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive", kMahonyAnglesOverTextbook}};
  for (const auto& [series, limit] : kOverTextbook) {
    for (std::int64_t n : kSeriesSizes) {
      table.Ratio(std::string(series) + " / textbook filter with one normalisation, n = " + SizeLabel(n),
                  Key(std::string("Series/") + series, n), Key("Floor/MahonyOneNormalisation", n), limit);
    }
  }
  for (std::int64_t n : kSeriesSizes) {
    table.Ratio("UpdateQuaternionSeriesByGyro / plain loop of its step, n = " + SizeLabel(n),
                Key("Series/UpdateQuaternionSeriesByGyro", n), Key("Floor/GyroEulerLoop", n), kGyroSeriesOverLoop);
  }
  for (const SeriesOp& s : kSeriesOps) {
    for (std::int64_t n : kSeriesSizes) {
      const bool first = n == kSeriesSizes.front();
      const double limit = s.strict ? kStrictSeriesOverOp : (first ? kSeriesOverOp : 0.0);
      table.Ratio(std::string(s.series) + " / " + s.op + ", n = " + SizeLabel(n),
                  Key(std::string("Series/") + s.series, n), Key(std::string("Op/") + s.op, n), limit);
    }
  }
  for (const SeriesOp& s : kConversions) {
    for (std::int64_t n : kSeriesSizes) {
      table.Ratio(std::string(s.series) + " / " + s.op + " on the C runtime, n = " + SizeLabel(n),
                  Key(std::string("Series/") + s.series, n), Key(std::string("Runtime/") + s.op, n),
                  kConversionOverRuntime);
    }
  }
  // The per-sample conversion export, called once per sample, against the same
  // loop on the C runtime's functions.
  for (std::int64_t n : kSeriesSizes) {
    table.Ratio("GetYawPitchRoll per sample / YawPitchRollFromQuaternion on the C runtime, n = " + SizeLabel(n),
                Key("Single/GetYawPitchRoll", n), Key("Runtime/YawPitchRollFromQuaternion", n),
                kSingleConversionOverRuntime);
  }
  // One call of each of the library's functions at most the runtime's.
  for (const char* function : {"Sin", "Cos", "Asin", "Atan2", "Exp"}) {
    const std::string family = std::string("Elementary/") + function;
    table.Ratio(family + ": one call, library / C runtime", family + "/Orvanta/", family + "/Runtime/",
                kOneCallOverRuntime);
  }
  // The kernel loops per element against SLEEF's 1-ulp AVX2 functions (rows
  // present only with SLEEF and AVX2), and the two-lane loops for the record.
  // The conversion blocks run the kernels of sin/cos, asin and atan2 in such
  // loops; exp's kernel runs in no loop of the library, so its row is a report.
  for (const char* function : {"SinCos", "Asin", "Atan2", "Exp"}) {
    const std::string family = std::string("Elementary/") + function + "Vector";
    const bool shipped = std::string(function) != "Exp";
    table.Ratio(family + ": AVX2 kernel loop / SLEEF's 1-ulp AVX2", family + "/Avx2/", family + "/Sleef/",
                shipped ? kVectorOverSleef : 0.0);
    table.Ratio(family + ": SSE2 kernel loop / SLEEF's 1-ulp AVX2", family + "/Sse2/", family + "/Sleef/", 0.0);
  }
  for (const StepOfSeries& s : kFilterSteps) {
    for (std::int64_t n : kSeriesSizes) {
      const std::string reference =
          std::string(s.series) + (s.conversion ? std::string(" + ") + s.conversion + " per sample" : "");
      table.Ratio(std::string(s.single) + " per sample / " + reference + ", n = " + SizeLabel(n),
                  Key(std::string("Single/") + s.single, n), Key(std::string("Series/") + s.series, n),
                  kSingleOverSeries, s.conversion ? Key(std::string("Single/") + s.conversion, n) : "");
    }
  }
  for (const SeriesOp& s : kSeriesOps) {
    const std::string family = std::string("Series/") + s.series;
    table.Ratio(std::string(s.series) + ", n = 1e6 / n = 1e3", Key(family, kSeriesSizes.back()),
                Key(family, kSeriesSizes.front()), kSeriesGrowth);
  }
  for (const char* calibration : {"GetIMUCalibrationParameters", "GetIMUCalibrationParameters6"}) {
    for (const char* step : {"step:1", "step:50"}) {
      const std::string family = std::string("Calibration/") + calibration + "/" + step;
      table.Ratio(std::string(calibration) + " " + step + ", n = 1e6 / n = 1e4", Key(family, kCalibrationSizes.back()),
                  Key(family, kCalibrationSizes.front()), kCalibrationGrowth);
      // Held at 1e6 samples, where a warm call cannot keep its input cached
      // either; the smaller recordings are reported.
      for (std::int64_t n : kCalibrationSizes) {
        table.Ratio(std::string(calibration) + " " + step + ", cold / warm, n = " + SizeLabel(n),
                    Key(family + "/cold", n), Key(family, n), n == kCalibrationSizes.back() ? kColdOverWarm : 0.0);
      }
    }
  }
  for (std::int64_t n : kSeriesSizes) {
    table.Ratio("GetMeanVector3 / summing pass, n = " + SizeLabel(n), Key("Stat/GetMeanVector3", n),
                Key("Floor/SumDoubles", n), kMeanOverSum);
    table.Ratio("GetVarianceVector3 / summing pass, n = " + SizeLabel(n), Key("Stat/GetVarianceVector3", n),
                Key("Floor/SumDoubles", n), kVarianceOverSum);
  }
  out << "\n"
      << (table.missed() == 0 ? "Every target met." : std::to_string(table.missed()) + " target(s) missed.") << "\n";
  return table.missed();
}

}  // namespace orvanta_bench
